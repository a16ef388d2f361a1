#include "common/json_text.h"

#include <fmt/format.h>

#include <stdexcept>

#include "common/unicode.h"

namespace tervane::common {
namespace {

void put_char(std::string& out, char32_t cp, Ascii ascii) {
    switch (cp) {
        case U'"':
            out += "\\\"";
            break;
        case U'\\':
            out += "\\\\";
            break;
        case U'\n':
            out += "\\n";
            break;
        case U'\r':
            out += "\\r";
            break;
        case U'\t':
            out += "\\t";
            break;
        case U'\b':
            out += "\\b";
            break;
        case U'\f':
            out += "\\f";
            break;
        default:
            if (cp < 0x20) {
                out += fmt::format("\\u{:04x}", static_cast<unsigned>(cp));
            } else if (cp < 0x80) {
                out += static_cast<char>(cp);
            } else if (ascii == Ascii::keep) {
                out += encode_utf8(cp);
            } else if (cp < 0x10000) {
                out += fmt::format("\\u{:04x}", static_cast<unsigned>(cp));
            } else {
                const auto v = static_cast<unsigned>(cp) - 0x10000u;
                out +=
                    fmt::format("\\u{:04x}\\u{:04x}", 0xD800u + (v >> 10), 0xDC00u + (v & 0x3FFu));
            }
    }
}

void put_string(std::string& out, std::string_view s, Ascii ascii) {
    out += '"';
    // Keys and most values are ASCII: byte by byte, without decoding.
    if (is_ascii(s)) {
        for (char c : s) put_char(out, static_cast<char32_t>(c), ascii);
    } else {
        for (char32_t cp : decode_utf8(s)) put_char(out, cp, ascii);
    }
    out += '"';
}

void put(std::string& out, const Json& v, Ascii ascii, int indent, int level) {
    const auto newline = [&](int lv) {
        out += '\n';
        out.append(static_cast<size_t>(indent * lv), ' ');
    };
    if (v.is_object()) {
        if (v.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        bool first = true;
        for (const auto& [k, item] : v.items()) {
            if (!first) out += indent ? "," : ", ";
            first = false;
            if (indent) newline(level + 1);
            put_string(out, k, ascii);
            out += ": ";
            put(out, item, ascii, indent, level + 1);
        }
        if (indent) newline(level);
        out += '}';
    } else if (v.is_array()) {
        if (v.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        bool first = true;
        for (const auto& item : v) {
            if (!first) out += indent ? "," : ", ";
            first = false;
            if (indent) newline(level + 1);
            put(out, item, ascii, indent, level + 1);
        }
        if (indent) newline(level);
        out += ']';
    } else if (v.is_string()) {
        put_string(out, v.get_ref<const std::string&>(), ascii);
    } else {
        out += v.dump();
    }
}

// Arrays and objects open at once, counted without parsing: strings are skipped with their
// escapes, anything else is left to the parser.
void conferir_profundidade(std::string_view text) {
    int nivel = 0;
    bool em_texto = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (em_texto) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                em_texto = false;
            }
        } else if (c == '"') {
            em_texto = true;
        } else if (c == '[' || c == '{') {
            if (++nivel > PROFUNDIDADE_MAX) {
                throw ErroJson(fmt::format("JSON aninhado demais: mais de {} niveis (posicao {})",
                                           PROFUNDIDADE_MAX, i + 1));
            }
        } else if ((c == ']' || c == '}') && nivel > 0) {
            --nivel;
        }
    }
}

}  // namespace

std::string json_compact(const Json& value, Ascii ascii) {
    std::string out;
    put(out, value, ascii, 0, 0);
    return out;
}

std::string json_indent(const Json& value, Ascii ascii) {
    std::string out;
    put(out, value, ascii, 2, 0);
    return out;
}

Json json_parse(std::string_view text) {
    conferir_profundidade(text);
    try {
        return Json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        // The parser quotes the last text it read, which may be a secret; position and reason stay.
        std::string msg = e.what();
        const auto quoted = msg.find("; last read:");
        if (quoted != std::string::npos) msg.erase(quoted);
        throw ErroJson(msg);
    }
}

}  // namespace tervane::common
