#pragma once
// The boleto's bar code symbology: Interleaved 2 of 5.
#include <string_view>
#include <vector>

namespace tervane::notify {

// The widths of the symbol's bars and spaces in turn, a bar first, in narrow units (1 narrow,
// 3 wide): the start pattern, each pair of digits (the first in the bars, the second in the
// spaces) and the stop pattern. `digitos` holds an even count of digits only.
std::vector<unsigned char> barras_i25(std::string_view digitos);

}  // namespace tervane::notify
