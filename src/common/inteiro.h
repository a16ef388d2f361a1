#pragma once
// Whole numbers of the settings files, in whatever form the JSON reader or a text gives them.
#include <optional>
#include <string>
#include <string_view>

#include "common/json_text.h"

namespace tervane::common {

// The values a setting allows, both ends included.
struct Faixa {
    long long min, max;
};

inline constexpr Faixa FAIXA_PORTA{1, 65535};

// A whole number within `f`: a JSON integer, signed or unsigned (the JSON reader gives 0 and 7
// as unsigned, -3 as signed), a float without a fraction (7.0), or a text holding one (blanks
// around and a sign allowed). Anything else, or a number outside `f`: none.
std::optional<long long> inteiro_em(const Json& v, Faixa f);
std::optional<long long> inteiro_em_texto(std::string_view texto, Faixa f);

// The refusal after a setting's name: "deve ser um numero inteiro de 0 a 100000, veio 3000000000",
// the value in its JSON form (its first 60 characters).
std::string fora_da_faixa(Faixa f, const Json& veio);

}  // namespace tervane::common
