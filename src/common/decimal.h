#pragma once
// Exact decimal money: 50 significant digits, cents rounded half to even.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// boost's multiprecision headers include <iostream>, for debug output they never build here.
// With libstdc++ that puts in every file including this one an initialiser making the
// standard streams and the whole C++ locale: 0.6 MB resident in a program that uses neither.
// Its include guard keeps it out; <istream> and <ostream> declare what boost names.
#include <istream>
#include <ostream>
#ifndef _GLIBCXX_IOSTREAM
#define _GLIBCXX_IOSTREAM 1
#define TERVANE_SEM_IOSTREAM
#endif
#include <boost/multiprecision/cpp_dec_float.hpp>
#ifdef TERVANE_DECIMAL_INTEIRO  // decimal.cpp's exact scaling
#include <boost/multiprecision/cpp_int.hpp>
#endif
#ifdef TERVANE_SEM_IOSTREAM
#undef _GLIBCXX_IOSTREAM
#undef TERVANE_SEM_IOSTREAM
#endif

#include "common/json_text.h"

namespace tervane::common {

using Decimal = boost::multiprecision::cpp_dec_float_50;

// Magnitudes beyond 10^EXPOENTE_MAX or below 10^-EXPOENTE_MAX (zero aside) are refused: every
// JSON number fits, while writing "1e1000000" out to cents would take minutes.
inline constexpr long long EXPOENTE_MAX = 400;

class ErroDecimal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Plain decimal text ("103.50", "-1", "1e3"); nullopt when it is not a number. Throws
// ErroDecimal for a number out of the range above.
std::optional<Decimal> parse_decimal(std::string_view text);
// A JSON number (through its shortest text, as a person reads it) or numeric text.
std::optional<Decimal> decimal_from_json(const Json& v);

Decimal round_half_even(const Decimal& v, int places);
inline Decimal centavos(const Decimal& v) {
    return round_half_even(v, 2);
}

// Fixed-point text with `places` decimals, the value rounded half to even first.
std::string decimal_text(const Decimal& v, int places);
// Shortest plain text that reads back as the same value ("0", "1.5", "100").
std::string decimal_text(const Decimal& v);

}  // namespace tervane::common
