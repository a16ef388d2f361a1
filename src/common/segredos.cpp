#include "common/segredos.h"

#include <algorithm>
#include <vector>

#include "common/unicode.h"

namespace tervane::common {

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
