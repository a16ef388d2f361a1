#include "reminders/candidato_plano.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "notify/formatos.h"

namespace tervane::reminders {
namespace {

std::optional<std::int64_t> em_centavos(const common::Decimal& v) {
    // Below 2^53 a count of cents is exact as a double, so the double the amount's text
    // reads as is the count divided by 100.
    constexpr std::int64_t exatos = std::int64_t{1} << 53;
    const common::Decimal c = v * 100;
    // Truncated, and saturated when out of range: either way no longer equal.
    const auto k = c.convert_to<std::int64_t>();
    if (k <= -exatos || k >= exatos || common::Decimal(k) != c) return std::nullopt;
    return k;
}

std::optional<std::string> copia(const CandidatoPlano& c, Texto t) {
    const auto v = texto(c, t);
    if (!v) return std::nullopt;
    return std::string(*v);
}

}  // namespace

CandidatoPlano compactar(const notify::Candidato& c) {
    CandidatoPlano p;
    p.emp = c.emp;
    p.bid = c.bid;
    p.venc = c.venc;
    std::optional<std::string> valor_texto;
    if (c.valor) {
        if (const auto k = em_centavos(*c.valor)) {
            p.centavos = *k;
            p.valor = CandidatoPlano::Valor::centavos;
        } else {
            valor_texto = common::decimal_text(*c.valor);
            p.valor = CandidatoPlano::Valor::texto;
        }
    }
    const std::array<const std::optional<std::string>*, N_TEXTOS> textos{
        &c.doc, &c.nome, &c.doc_cli, &c.pix, &c.linha, &c.email, &c.cel, &c.tel, &valor_texto};
    std::size_t total = 0;
    for (const auto* t : textos) total += *t ? (*t)->size() : 0;
    if (total > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("candidato com textos longos demais");
    }
    if (total > 0) p.bloco.reset(new char[total]);
    std::uint32_t pos = 0;
    for (std::size_t i = 0; i < N_TEXTOS; ++i) {
        if (const auto& t = *textos[i]) {
            std::copy(t->begin(), t->end(), p.bloco.get() + pos);
            pos += static_cast<std::uint32_t>(t->size());
            p.presentes |= static_cast<std::uint16_t>(1u << i);
        }
        p.fim[i] = pos;
    }
    if (c.lancamento) {
        if (const auto* t = std::get_if<common::DateTime>(&*c.lancamento)) {
            p.lancamento = *t;
            p.lanc = CandidatoPlano::Lanc::momento;
        } else {
            p.lancamento.date = std::get<common::Date>(*c.lancamento);
            p.lanc = CandidatoPlano::Lanc::data;
        }
    }
    return p;
}

notify::Candidato completo(const CandidatoPlano& p) {
    notify::Candidato c;
    c.emp = p.emp;
    c.bid = p.bid;
    c.doc = copia(p, Texto::doc);
    c.nome = copia(p, Texto::nome);
    c.doc_cli = copia(p, Texto::doc_cli);
    c.valor = valor(p);
    c.venc = p.venc;
    c.pix = copia(p, Texto::pix);
    c.linha = copia(p, Texto::linha);
    c.email = copia(p, Texto::email);
    c.cel = copia(p, Texto::cel);
    c.tel = copia(p, Texto::tel);
    if (p.lanc == CandidatoPlano::Lanc::momento) c.lancamento = p.lancamento;
    if (p.lanc == CandidatoPlano::Lanc::data) c.lancamento = p.lancamento.date;
    return c;
}

std::optional<std::string_view> texto(const CandidatoPlano& c, Texto t) {
    const auto i = static_cast<std::size_t>(t);
    if (!(c.presentes & (1u << i))) return std::nullopt;
    const std::uint32_t inicio = i == 0 ? 0 : c.fim[i - 1];
    return std::string_view(c.bloco.get() + inicio, c.fim[i] - inicio);
}

std::optional<common::Decimal> valor(const CandidatoPlano& c) {
    static const common::Decimal centesimo("0.01");
    switch (c.valor) {
        case CandidatoPlano::Valor::centavos:
            return common::Decimal(c.centavos) * centesimo;
        case CandidatoPlano::Valor::texto:
            return common::parse_decimal(*texto(c, Texto::valor_texto));
        case CandidatoPlano::Valor::nenhum:
            break;
    }
    return std::nullopt;
}

bool sem_valor(const CandidatoPlano& c) {
    if (c.valor == CandidatoPlano::Valor::centavos) return c.centavos <= 0;
    return notify::sem_valor(valor(c));
}

std::string brl(const CandidatoPlano& c) {
    if (c.valor == CandidatoPlano::Valor::centavos) {
        return notify::brl(static_cast<double>(c.centavos) / 100.0);
    }
    return notify::brl(valor(c));
}

std::optional<common::Date> data_lancamento(const CandidatoPlano& c) {
    if (c.lanc == CandidatoPlano::Lanc::nenhum) return std::nullopt;
    return c.lancamento.date;
}

}  // namespace tervane::reminders
