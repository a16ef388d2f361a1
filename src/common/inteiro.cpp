#include "common/inteiro.h"

#include <fmt/format.h>

#include <charconv>

#include "common/unicode.h"

namespace tervane::common {
namespace {

// Beyond any range a setting allows; keeps the conversions exact.
constexpr long long LIMITE = 1'000'000'000'000'000LL;

std::optional<long long> dentro(long long n, Faixa f) {
    return n >= f.min && n <= f.max ? std::optional(n) : std::nullopt;
}

}  // namespace

std::optional<long long> inteiro_em(const Json& v, Faixa f) {
    if (v.is_number_unsigned()) {
        const auto n = v.get<unsigned long long>();
        return n <= static_cast<unsigned long long>(LIMITE) ? dentro(static_cast<long long>(n), f)
                                                            : std::nullopt;
    }
    if (v.is_number_integer()) return dentro(v.get<long long>(), f);
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // NaN and the infinities fail the comparisons too.
        if (!(d >= -static_cast<double>(LIMITE) && d <= static_cast<double>(LIMITE))) {
            return std::nullopt;
        }
        const auto n = static_cast<long long>(d);
        return static_cast<double>(n) == d ? dentro(n, f) : std::nullopt;
    }
    if (v.is_string()) return inteiro_em_texto(v.get_ref<const std::string&>(), f);
    return std::nullopt;
}

std::optional<long long> inteiro_em_texto(std::string_view texto, Faixa f) {
    const std::string t = strip(texto);
    std::string_view d = t;
    const bool negativo = d.starts_with('-');
    if (negativo || d.starts_with('+')) d.remove_prefix(1);
    if (d.empty() || d.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    long long n = 0;
    const auto [fim, ec] = std::from_chars(d.data(), d.data() + d.size(), n);
    if (ec != std::errc() || fim != d.data() + d.size() || n > LIMITE) return std::nullopt;
    return dentro(negativo ? -n : n, f);
}

std::string fora_da_faixa(Faixa f, const Json& veio) {
    return fmt::format("deve ser um numero inteiro de {} a {}, veio {}", f.min, f.max,
                       prefix(json_compact(veio, Ascii::keep), 60));
}

}  // namespace tervane::common
