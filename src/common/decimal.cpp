#define TERVANE_DECIMAL_INTEIRO
#include "common/decimal.h"

#include <fmt/format.h>

#include "common/unicode.h"

namespace tervane::common {
namespace {

using boost::multiprecision::cpp_int;

Decimal pow10(int places) {
    Decimal p = 1;
    for (int i = 0; i < places; ++i) p *= 10;
    return p;
}

// The value scaled by 10^places as an integer, rounded half to even.
cpp_int scaled(const Decimal& v, int places) {
    const Decimal x = v * pow10(places);
    const Decimal fl = boost::multiprecision::floor(x);
    const Decimal rest = x - fl;
    // Through text: boost's direct conversion overflows an int inside for large exponents.
    std::string digits = fl.str(0, std::ios_base::fixed);
    digits.erase(std::min(digits.find('.'), digits.size()));
    cpp_int n(digits);
    if (rest > Decimal("0.5") || (rest == Decimal("0.5") && (n % 2 != 0))) n += 1;
    return n;
}

}  // namespace

std::optional<Decimal> parse_decimal(std::string_view text) {
    const std::string t = strip(text);
    if (t.empty()) return std::nullopt;
    size_t i = 0;
    if (t[i] == '+' || t[i] == '-') ++i;
    bool digits = false, dot = false;
    // Power of ten of the first significant digit, counted as the text is read.
    long long inteiros = 0, zeros_depois = 0;
    bool significativo = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            if (c != '0') significativo = true;
            if (!dot && significativo) ++inteiros;
            if (dot && !significativo) ++zeros_depois;
        } else if (c == '.' && !dot) {
            dot = true;
        } else {
            break;
        }
    }
    if (!digits) return std::nullopt;
    long long expoente = 0;
    if (i < t.size()) {
        if (t[i] != 'e' && t[i] != 'E') return std::nullopt;
        ++i;
        const bool negativo = i < t.size() && t[i] == '-';
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        const size_t start = i;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
            // Saturates: past the bound the exact value no longer matters.
            if (expoente <= 4 * EXPOENTE_MAX) expoente = expoente * 10 + (t[i] - '0');
        }
        if (i == start || i != t.size()) return std::nullopt;
        if (negativo) expoente = -expoente;
    }
    if (!significativo) return Decimal(0);  // whatever its exponent says
    const long long ordem = expoente + (inteiros > 0 ? inteiros - 1 : -zeros_depois - 1);
    if (ordem > EXPOENTE_MAX || ordem < -EXPOENTE_MAX) {
        throw ErroDecimal(fmt::format("numero fora do intervalo aceito: '{}'", prefix(t, 40)));
    }
    return Decimal(t);
}

std::optional<Decimal> decimal_from_json(const Json& v) {
    if (v.is_number_integer() || v.is_number_unsigned() || v.is_number_float()) {
        return parse_decimal(v.dump());
    }
    if (v.is_string()) return parse_decimal(v.get_ref<const std::string&>());
    return std::nullopt;
}

Decimal round_half_even(const Decimal& v, int places) {
    const bool neg = v < 0;
    const cpp_int n = scaled(neg ? Decimal(-v) : v, places);
    Decimal r = Decimal(n.str()) / pow10(places);
    return neg ? Decimal(-r) : r;
}

std::string decimal_text(const Decimal& v, int places) {
    const bool neg = v < 0;
    std::string digits = scaled(neg ? Decimal(-v) : v, places).str();
    if (places > 0) {
        if (digits.size() <= static_cast<size_t>(places)) {
            digits.insert(0, static_cast<size_t>(places) + 1 - digits.size(), '0');
        }
        digits.insert(digits.size() - static_cast<size_t>(places), ".");
    }
    const bool zero = digits.find_first_not_of("0.") == std::string::npos;
    return (neg && !zero ? "-" : "") + digits;
}

std::string decimal_text(const Decimal& v) {
    std::string s = v.str(0, std::ios_base::fixed);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

}  // namespace tervane::common
