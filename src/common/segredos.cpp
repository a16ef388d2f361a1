#include "common/segredos.h"

#include <algorithm>
#include <vector>

#include "common/unicode.h"

namespace tervane::common {
namespace {

bool palavra(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           static_cast<unsigned char>(c) >= 0x80;
}

// A secret that begins or ends with a word character must not continue a word there.
bool inteiro(const std::string& texto, size_t at, std::string_view s) {
    const size_t fim = at + s.size();
    if (palavra(s.front()) && at > 0 && palavra(texto[at - 1])) return false;
    if (palavra(s.back()) && fim < texto.size() && palavra(texto[fim])) return false;
    return true;
}

}  // namespace

std::string sem_segredos(std::string texto, std::initializer_list<std::string_view> segredos) {
    std::vector<std::string_view> ordem;
    for (std::string_view s : segredos) {
        if (s.size() >= SEGREDO_MIN) ordem.push_back(s);
    }
    std::stable_sort(ordem.begin(), ordem.end(),
                     [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
    constexpr std::string_view MASCARA = "***";
    for (std::string_view s : ordem) {
        // The search goes on after each mask, so a mask never meets itself again.
        for (size_t at = texto.find(s); at != std::string::npos; at = texto.find(s, at)) {
            if (!inteiro(texto, at, s)) {
                ++at;
                continue;
            }
            texto.replace(at, s.size(), MASCARA);
            at += MASCARA.size();
        }
    }
    return texto;
}

std::string erro_curto(std::string_view texto, size_t n,
                       std::initializer_list<std::string_view> segredos) {
    // Blank first, so a cut cannot leave half a secret behind.
    return prefix(sem_segredos(std::string(texto), segredos), n);
}

}  // namespace tervane::common
