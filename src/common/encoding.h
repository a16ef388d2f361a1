#pragma once
// Single-byte code pages of the ERP and the PDF, to and from UTF-8.
#include <string>
#include <string_view>

namespace tervane::common {

std::string latin1_to_utf8(std::string_view s);
// Characters outside ISO-8859-1 become `replacement`.
std::string utf8_to_latin1(std::string_view s, char replacement = '?');

// The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become
// U+FFFD: passed on as C1 control characters they would reach messages, headers and sheets.
std::string win1252_to_utf8(std::string_view s);
// Throws std::runtime_error naming the first character WIN1252 cannot hold.
std::string utf8_to_win1252(std::string_view s);

}  // namespace tervane::common
