#include "common/unicode.h"

#include <utf8proc.h>

namespace tervane::common {
namespace {

// Decodes one code point at s[i]; returns bytes used, or 0 when malformed.
size_t next_cp(std::string_view s, size_t i, char32_t& cp) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
        cp = static_cast<unsigned char>(s[i]);
        return 1;
    }
    utf8proc_int32_t c = 0;
    const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                    static_cast<utf8proc_ssize_t>(s.size() - i), &c);
    if (n <= 0) return 0;
    cp = static_cast<char32_t>(c);
    return static_cast<size_t>(n);
}

utf8proc_category_t category(char32_t cp) {
    return utf8proc_category(static_cast<utf8proc_int32_t>(cp));
}

// The white space of is_space below 0x80.
bool ascii_space(char c) {
    return (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x20);
}

std::string_view trim_ascii(std::string_view s, bool inicio, bool fim) {
    while (fim && !s.empty() && ascii_space(s.back())) s.remove_suffix(1);
    while (inicio && !s.empty() && ascii_space(s.front())) s.remove_prefix(1);
    return s;
}

template <typename F>
std::string map_cps(std::string_view s, F f) {
    std::u32string out;
    for (char32_t cp : decode_utf8(s)) out += f(cp);
    return encode_utf8(out);
}

}  // namespace

std::u32string decode_utf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        const size_t n = next_cp(s, i, cp);
        if (n == 0) {
            ++i;
            continue;
        }
        out += cp;
        i += n;
    }
    return out;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
        return;
    }
    utf8proc_uint8_t buf[4];
    const auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

std::string encode_utf8(char32_t cp) {
    std::string out;
    append_utf8(out, cp);
    return out;
}

std::string encode_utf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t cp : s) append_utf8(out, cp);
    return out;
}

bool is_ascii(std::string_view s) {
    // No early exit: the loop compiles to wide ORs.
    unsigned char bits = 0;
    for (char c : s) bits |= static_cast<unsigned char>(c);
    return bits < 0x80;
}

std::string drop_invalid_utf8(std::string_view s) {
    if (is_ascii(s)) return std::string(s);
    return encode_utf8(decode_utf8(s));
}

bool is_space(char32_t cp) {
    // The ASCII controls 0x09-0x0d, the separators 0x1c-0x1f and NEL are white space too,
    // beside the Unicode space, line and paragraph separators.
    if ((cp >= 0x09 && cp <= 0x0d) || (cp >= 0x1c && cp <= 0x20) || cp == 0x85) return true;
    const auto c = category(cp);
    if (c == UTF8PROC_CATEGORY_ZS || c == UTF8PROC_CATEGORY_ZL || c == UTF8PROC_CATEGORY_ZP) {
        return true;
    }
    return false;
}

bool is_alpha(char32_t cp) {
    switch (category(cp)) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
            return true;
        default:
            return false;
    }
}

bool is_digit(char32_t cp) {
    return category(cp) == UTF8PROC_CATEGORY_ND;
}

bool is_alnum(char32_t cp) {
    return is_alpha(cp) || is_digit(cp);
}

bool contains_space(std::string_view s) {
    for (char32_t cp : decode_utf8(s))
        if (is_space(cp)) return true;
    return false;
}

std::string strip(std::string_view s) {
    if (is_ascii(s)) return std::string(trim_ascii(s, true, true));
    return lstrip(rstrip(s));
}

std::string rstrip(std::string_view s) {
    if (is_ascii(s)) return std::string(trim_ascii(s, false, true));
    auto cps = decode_utf8(s);
    while (!cps.empty() && is_space(cps.back())) cps.pop_back();
    return encode_utf8(cps);
}

std::string lstrip(std::string_view s) {
    if (is_ascii(s)) return std::string(trim_ascii(s, true, false));
    const auto cps = decode_utf8(s);
    size_t i = 0;
    while (i < cps.size() && is_space(cps[i])) ++i;
    return encode_utf8(std::u32string_view(cps).substr(i));
}

std::string title_case(std::string_view s) {
    std::u32string out;
    bool prev_cased = false;
    for (char32_t cp : decode_utf8(s)) {
        const auto c = static_cast<utf8proc_int32_t>(cp);
        const bool cased = is_alpha(cp);
        out += static_cast<char32_t>(prev_cased ? utf8proc_tolower(c) : utf8proc_totitle(c));
        prev_cased = cased;
    }
    return encode_utf8(out);
}

std::string lower(std::string_view s) {
    if (is_ascii(s)) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    return map_cps(s, [](char32_t cp) {
        return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp)));
    });
}

std::string upper(std::string_view s) {
    return map_cps(s, [](char32_t cp) {
        return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(cp)));
    });
}

std::string only_digits(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c >= '0' && c <= '9') out += c;
    return out;
}

size_t length(std::string_view s) {
    return decode_utf8(s).size();
}

std::string prefix(std::string_view s, size_t n) {
    const auto cps = decode_utf8(s);
    return encode_utf8(std::u32string_view(cps).substr(0, std::min(n, cps.size())));
}

}  // namespace tervane::common
