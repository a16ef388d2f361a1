#include "notify/barras_i25.h"

#include <stdexcept>

namespace tervane::notify {
namespace {

constexpr unsigned char ESTREITA = 1, LARGA = 3;
// The five elements of each digit, n narrow and w wide.
constexpr std::string_view DIGITOS_I25[10] = {"nnwwn", "wnnnw", "nwnnw", "wwnnn", "nnwnw",
                                              "wnwnn", "nwwnn", "nnnww", "wnnwn", "nwnwn"};

unsigned char _largura(char elemento) {
    return elemento == 'w' ? LARGA : ESTREITA;
}

std::string_view _padrao(char digito) {
    if (digito < '0' || digito > '9') {
        throw std::invalid_argument("codigo de barras 2 de 5 intercalado: so digitos");
    }
    return DIGITOS_I25[digito - '0'];
}

}  // namespace

std::vector<unsigned char> barras_i25(std::string_view digitos) {
    if (digitos.size() % 2 != 0) {
        throw std::invalid_argument("codigo de barras 2 de 5 intercalado: numero impar de digitos");
    }
    std::vector<unsigned char> out = {ESTREITA, ESTREITA, ESTREITA, ESTREITA};
    out.reserve(4 + digitos.size() * 5 + 3);
    for (std::size_t i = 0; i < digitos.size(); i += 2) {
        const std::string_view barra = _padrao(digitos[i]), espaco = _padrao(digitos[i + 1]);
        for (int k = 0; k < 5; ++k) {
            out.push_back(_largura(barra[k]));
            out.push_back(_largura(espaco[k]));
        }
    }
    out.insert(out.end(), {LARGA, ESTREITA, ESTREITA});
    return out;
}

}  // namespace tervane::notify
