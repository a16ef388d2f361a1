#pragma once
// Unicode rules on UTF-8 text, as the stored texts and the payers' data need them.
#include <string>
#include <string_view>
#include <vector>

namespace tervane::common {

// Invalid sequences are dropped.
std::u32string decode_utf8(std::string_view s);
std::string encode_utf8(char32_t cp);
void append_utf8(std::string& out, char32_t cp);
std::string encode_utf8(std::u32string_view s);
// Every byte below 0x80: the same text in ASCII, WIN1252, Latin-1 and UTF-8.
bool is_ascii(std::string_view s);
// Keeps only well-formed UTF-8.
std::string drop_invalid_utf8(std::string_view s);

// Unicode space separators (Zs, Zl, Zp), the ASCII controls 0x09-0x0d, the separators
// 0x1c-0x1f and NEL (0x85).
bool is_space(char32_t cp);
bool is_alpha(char32_t cp);  // letters (L*)
bool is_digit(char32_t cp);  // decimal digits (Nd)
bool is_alnum(char32_t cp);

bool contains_space(std::string_view s);
std::string strip(std::string_view s);   // Unicode white space at both ends
std::string rstrip(std::string_view s);  // Unicode white space at the end
std::string lstrip(std::string_view s);
// First letter of every run of letters upper (title) case, the rest lower case.
std::string title_case(std::string_view s);
std::string lower(std::string_view s);
std::string upper(std::string_view s);
// ASCII digits only.
std::string only_digits(std::string_view s);
size_t length(std::string_view s);  // in code points
// First n code points.
std::string prefix(std::string_view s, size_t n);

}  // namespace tervane::common
