#include "billing/regras.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <stdexcept>

namespace tervane::billing {
namespace {

constexpr std::string_view ALFABETO = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool cabe(long long valor, int digitos) {
    if (valor < 0) return false;
    auto v = static_cast<unsigned long long>(valor);
    for (int i = 0; i < digitos && v; ++i) v /= 36;
    return v == 0;
}

std::string campo(const char* nome, long long valor, int digitos, int largura) {
    if (!cabe(valor, digitos)) {
        throw std::runtime_error(fmt::format(
            "{} {} fora do limite da referencia de {} caracteres (0 a 36^{} - 1) — boleto nao "
            "enviado",
            nome, valor, largura, digitos));
    }
    std::string s = _b36(static_cast<std::uint64_t>(valor));
    return std::string(static_cast<size_t>(digitos) - s.size(), '0') + s;
}

std::optional<long long> de_b36(std::string_view s) {
    unsigned long long v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'A' && c <= 'Z') {
            d = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'z') {
            d = c - 'a' + 10;
        } else {
            return std::nullopt;
        }
        const auto max = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
        if (v > (max - static_cast<unsigned>(d)) / 36) return std::nullopt;  // no such boleto
        v = v * 36 + static_cast<unsigned>(d);
    }
    return static_cast<long long>(v);
}

bool percentual(const std::string& tipo) {
    return tipo == "2";
}

Decimal mensal(const Decimal& diario) {
    return common::round_half_even(diario * 30, 4);
}

}  // namespace

std::string _b36(std::uint64_t n) {
    std::string s;
    do {
        s.insert(s.begin(), ALFABETO[n % 36]);
        n /= 36;
    } while (n);
    return s;
}

std::string ext_ref(long long empresa, long long bol_id, int largura) {
    if (largura == REF_CURTA) {
        return "VM" + campo("empresa", empresa, 3, REF_CURTA) +
               campo("BOL_ID", bol_id, 10, REF_CURTA);
    }
    return "VM" + campo("empresa", empresa, 4, REF_LONGA) + campo("BOL_ID", bol_id, 20, REF_LONGA);
}

std::optional<std::pair<long long, long long>> parse_ext_ref(std::string_view ref) {
    if (ref.substr(0, 2) != "VM") return std::nullopt;
    size_t digitos_empresa;
    if (ref.size() == static_cast<size_t>(REF_LONGA)) {
        digitos_empresa = 4;
    } else if (ref.size() == static_cast<size_t>(REF_CURTA)) {
        digitos_empresa = 3;
    } else {
        return std::nullopt;
    }
    const auto empresa = de_b36(ref.substr(2, digitos_empresa));
    const auto bol = de_b36(ref.substr(2 + digitos_empresa));
    if (!empresa || !bol) return std::nullopt;
    return std::pair{*empresa, *bol};
}

bool _configurado(const std::optional<Decimal>& v) {
    return v && *v != 0;
}

Json _numero(const Decimal& v) {
    // Through the text, so the double is the nearest one; its shortest form then reads back
    // as the same decimal for the ERP's 15 digits.
    const std::string t = common::decimal_text(v);
    double d = 0;
    std::from_chars(t.data(), t.data() + t.size(), d);  // locale-free, unlike strtod
    return Json(d);
}

std::optional<Json> fees_do_config(const ContaCfg& cfg) {
    const bool multa = _configurado(cfg.mval), juros = _configurado(cfg.jval);
    if (!multa && !juros) return std::nullopt;
    Json fees = Json::object();
    if (multa) {
        fees["fine_type"] = percentual(cfg.mtipo) ? "PERCENTAGE" : "FIXED_VALUE";
        fees["fine_value"] = _numero(*cfg.mval);
    }
    if (juros) {
        const bool pct = percentual(cfg.jtipo);
        fees["interest_type"] = pct ? "MONTHLY_PERCENTAGE" : "VALUE_PER_DAY";
        fees["interest_value"] = _numero(pct ? mensal(*cfg.jval) : *cfg.jval);
    }
    return fees;
}

std::pair<std::optional<Json>, std::optional<Json>> _mora_multa_inter(const ContaCfg& cfg) {
    std::optional<Json> mora, multa;
    if (_configurado(cfg.jval)) {
        mora = percentual(cfg.jtipo)
                   ? Json{{"codigo", "TAXAMENSAL"}, {"taxa", _numero(mensal(*cfg.jval))}}
                   : Json{{"codigo", "VALORDIA"}, {"valor", _numero(*cfg.jval)}};
    }
    if (_configurado(cfg.mval)) {
        multa = percentual(cfg.mtipo)
                    ? Json{{"codigo", "PERCENTUAL"}, {"taxa", _numero(*cfg.mval)}}
                    : Json{{"codigo", "VALORFIXO"}, {"valor", _numero(*cfg.mval)}};
    }
    return {mora, multa};
}

std::string quantia_texto(const Quantia& q) {
    return q.centavos ? common::decimal_text(q.valor, 2) : common::decimal_text(q.valor);
}

std::pair<Quantia, Quantia> split_juros_multa(const Decimal& devido, const Decimal& pago,
                                              const ContaCfg& cfg) {
    const Decimal excedente = pago - devido;
    if (excedente <= 0) return {Quantia{}, Quantia{}};
    Quantia multa;
    if (_configurado(cfg.mval)) {
        const Decimal m = percentual(cfg.mtipo) ? devido * *cfg.mval / 100 : *cfg.mval;
        multa = {common::centavos(std::min(m, excedente)), true};
    }
    return {Quantia{common::centavos(excedente - multa.valor), true}, multa};
}

Dias _dias_apos_vencimento(const std::optional<Decimal>& mdias, const Prazo& prazo) {
    if (!_configurado(mdias)) return {prazo.padrao, false};
    if (*mdias < 0) return {0, true};
    if (*mdias > prazo.maximo) return {prazo.maximo, true};
    const Decimal inteiro = boost::multiprecision::trunc(*mdias);
    return {inteiro.convert_to<long long>(), inteiro != *mdias};
}

}  // namespace tervane::billing
