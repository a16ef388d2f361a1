#include "billing/segredos.h"

#include "common/unicode.h"

namespace tervane::billing {

std::string sem_segredos(std::string texto, std::initializer_list<std::string_view> segredos) {
    for (std::string_view s : segredos) {
        if (s.empty()) continue;
        for (size_t at = texto.find(s); at != std::string::npos; at = texto.find(s, at + 3)) {
            texto.replace(at, s.size(), "***");
        }
    }
    return texto;
}

std::string erro_curto(std::string_view texto, size_t n,
                       std::initializer_list<std::string_view> segredos) {
    // Blank first, so a cut cannot leave half a secret behind.
    return common::prefix(sem_segredos(std::string(texto), segredos), n);
}

}  // namespace tervane::billing
