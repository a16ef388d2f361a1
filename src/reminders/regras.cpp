#include "reminders/regras.h"

#include <fmt/format.h>

#include "common/unicode.h"

namespace tervane::reminders {

std::optional<common::Date> _dt(
    const std::optional<std::variant<common::Date, common::DateTime>>& v) {
    if (!v) return std::nullopt;
    if (const auto* t = std::get_if<common::DateTime>(&*v)) return t->date;
    return std::get<common::Date>(*v);
}

std::optional<int> estagio_devido(const std::optional<common::Date>& venc, const common::Date& hoje,
                                  const std::vector<int>& cadencia, std::int64_t max_atraso) {
    if (!venc) return std::nullopt;
    const int dias_rel = common::days_between(*venc, hoje);
    if (dias_rel > max_atraso) return std::nullopt;
    std::optional<int> estagio;
    for (int d : cadencia) {
        if (d <= dias_rel && (!estagio || d > *estagio)) estagio = d;
    }
    return estagio;
}

std::string texto_quando(const common::Date& venc, const common::Date& hoje) {
    const int d = common::days_between(hoje, venc);
    if (d >= 2) return fmt::format("vence em {} dias", d);
    if (d == 1) return "vence amanha";
    if (d == 0) return "vence hoje";
    if (d == -1) return "venceu ontem";
    return fmt::format("esta vencido ha {} dias", -d);
}

Pagamento _pagamento(const Candidato& c) {
    std::string pix = common::strip(c.pix.value_or(""));
    if (!pix.empty()) return {"pix", std::move(pix)};
    std::string digitos = common::only_digits(c.linha.value_or(""));
    if (!digitos.empty()) return {"linha", std::move(digitos)};
    return {};
}

std::string nome_saudacao(const Candidato& c) {
    return notify::nome_saudacao(c.nome);
}

std::string documento(const Candidato& c) {
    return common::strip(c.doc.value_or(""));
}

}  // namespace tervane::reminders
