#include "reminders/regras.h"

#include <fmt/format.h>

#include "common/unicode.h"

namespace tervane::reminders {

std::optional<int> estagio_devido(const std::optional<common::Date>& venc, const common::Date& hoje,
                                  const std::vector<int>& cadencia, std::int64_t max_atraso,
                                  const common::Feriados& extras) {
    if (!venc) return std::nullopt;
    const int dias_rel = common::days_between(common::vencimento_efetivo(*venc, extras), hoje);
    if (dias_rel > max_atraso) return std::nullopt;
    std::optional<int> estagio;
    for (int d : cadencia) {
        if (d <= dias_rel && (!estagio || d > *estagio)) estagio = d;
    }
    return estagio;
}

std::string texto_quando(const common::Date& venc, const common::Date& hoje,
                         const common::Feriados& extras) {
    const int d = common::days_between(hoje, common::vencimento_efetivo(venc, extras));
    if (d >= 2) return fmt::format("vence em {} dias", d);
    if (d == 1) return "vence amanha";
    if (d == 0) return "vence hoje";
    if (d == -1) return "venceu ontem";
    return fmt::format("esta vencido ha {} dias", -d);
}

Pagamento pagamento(std::string_view pix, std::string_view linha) {
    std::string limpo = common::strip(pix);
    if (!limpo.empty()) return {"pix", std::move(limpo)};
    std::string digitos = common::only_digits(linha);
    if (!digitos.empty()) return {"linha", std::move(digitos)};
    return {};
}

Pagamento _pagamento(const Candidato& c) {
    return pagamento(c.pix.value_or(""), c.linha.value_or(""));
}

std::string nome_saudacao(const Candidato& c) {
    return notify::nome_saudacao(c.nome);
}

std::string documento(const Candidato& c) {
    return common::strip(c.doc.value_or(""));
}

}  // namespace tervane::reminders
