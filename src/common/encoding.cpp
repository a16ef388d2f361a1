#include "common/encoding.h"

#include <fmt/format.h>

#include <array>
#include <stdexcept>

#include "common/unicode.h"

namespace tervane::common {
namespace {

// 0x80..0x9F of Windows-1252; 0 marks the five bytes the code page leaves undefined.
constexpr std::array<char16_t, 32> CP1252_HIGH = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
constexpr char32_t SUBSTITUTO = 0xFFFD;

}  // namespace

std::string latin1_to_utf8(std::string_view s) {
    if (is_ascii(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + s.size() / 2);
    for (unsigned char c : s) append_utf8(out, c);
    return out;
}

std::string utf8_to_latin1(std::string_view s, char replacement) {
    std::string out;
    for (char32_t cp : decode_utf8(s)) out += cp < 0x100 ? static_cast<char>(cp) : replacement;
    return out;
}

std::string win1252_to_utf8(std::string_view s) {
    // The ERP's texts are nearly all ASCII, which needs no conversion.
    if (is_ascii(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + s.size() / 2);
    for (unsigned char c : s) {
        char32_t cp = c;
        if (c >= 0x80 && c < 0xA0)
            cp = CP1252_HIGH[c - 0x80u] != 0 ? CP1252_HIGH[c - 0x80u] : SUBSTITUTO;
        append_utf8(out, cp);
    }
    return out;
}

std::string utf8_to_win1252(std::string_view s) {
    // ASCII is the same bytes in both; statements and most values are nothing else.
    if (is_ascii(s)) return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (char32_t cp : decode_utf8(s)) {
        if (cp < 0x80 || (cp >= 0xA0 && cp < 0x100)) {
            out += static_cast<char>(cp);
            continue;
        }
        bool found = false;
        for (size_t i = 0; i < CP1252_HIGH.size(); ++i) {
            if (CP1252_HIGH[i] != 0 && CP1252_HIGH[i] == cp) {
                out += static_cast<char>(0x80 + i);
                found = true;
                break;
            }
        }
        if (!found && cp >= 0x80 && cp < 0xA0) {
            out += static_cast<char>(cp);
            found = true;
        }
        if (!found) {
            throw std::runtime_error(
                fmt::format("caractere U+{:04X} não cabe em WIN1252", static_cast<unsigned>(cp)));
        }
    }
    return out;
}

}  // namespace tervane::common
