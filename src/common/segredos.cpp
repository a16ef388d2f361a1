#include "common/segredos.h"

#include <fmt/format.h>

#include <algorithm>

#include "common/json_text.h"
#include "common/unicode.h"

namespace tervane::common {
namespace {

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string decodificado(std::string_view s, bool mais_e_espaco) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += mais_e_espaco && s[i] == '+' ? ' ' : s[i];
        }
    }
    return out;
}

std::string codificado(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

std::string em_json(std::string_view s, Ascii ascii) {
    const std::string j = json_compact(Json(drop_invalid_utf8(s)), ascii);
    return j.substr(1, j.size() - 2);
}

}  // namespace

std::vector<std::string> grafias(std::string_view segredo) {
    std::vector<std::string> out;
    for (std::string g :
         {std::string(segredo), decodificado(segredo, false), decodificado(segredo, true),
          codificado(segredo), em_json(segredo, Ascii::keep), em_json(segredo, Ascii::escape)}) {
        if (std::find(out.begin(), out.end(), g) == out.end()) out.push_back(std::move(g));
    }
    return out;
}

std::string sem_segredos(std::string texto, const std::vector<std::string>& segredos) {
    std::vector<std::string> ordem;
    for (const auto& s : segredos) {
        // A short secret is left alone in every spelling: masking it would garble the text
        // and hide nothing.
        if (s.size() < SEGREDO_MIN) continue;
        for (auto& g : grafias(s)) {
            if (g.size() >= SEGREDO_MIN) ordem.push_back(std::move(g));
        }
    }
    std::stable_sort(ordem.begin(), ordem.end(), [](const std::string& a, const std::string& b) {
        return a.size() > b.size();
    });
    constexpr std::string_view MASCARA = "***";
    for (const auto& s : ordem) {
        // The search goes on after each mask, so a mask never meets itself again.
        for (size_t at = texto.find(s); at != std::string::npos; at = texto.find(s, at)) {
            texto.replace(at, s.size(), MASCARA);
            at += MASCARA.size();
        }
    }
    return texto;
}

std::string sem_segredos(std::string texto, std::initializer_list<std::string_view> segredos) {
    return sem_segredos(std::move(texto),
                        std::vector<std::string>(segredos.begin(), segredos.end()));
}

std::string erro_curto(std::string_view texto, size_t n,
                       std::initializer_list<std::string_view> segredos) {
    // Blank first, so a cut cannot leave half a secret behind.
    return prefix(sem_segredos(std::string(texto), segredos), n);
}

}  // namespace tervane::common
