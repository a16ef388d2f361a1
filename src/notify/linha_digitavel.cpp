#include "notify/linha_digitavel.h"

#include <fmt/format.h>

#include "common/unicode.h"

namespace tervane::notify {
namespace {

int _dv_modulo10(std::string_view d) {
    int soma = 0, peso = 2;
    for (auto it = d.rbegin(); it != d.rend(); ++it) {
        const int p = (*it - '0') * peso;
        soma += p / 10 + p % 10;
        peso = 3 - peso;
    }
    return (10 - soma % 10) % 10;
}

// Weights 2 to 9 from the right; a remainder that leaves 0, 10 or 11 gives 1.
int _dv_modulo11(std::string_view d) {
    int soma = 0, peso = 2;
    for (auto it = d.rbegin(); it != d.rend(); ++it) {
        soma += (*it - '0') * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int dv = 11 - soma % 11;
    return dv >= 10 ? 1 : dv;
}

bool _separador(char c) {
    return c == '.' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

LinhaDigitavel _recusa(std::string erro) {
    return {{}, {}, std::move(erro)};
}

}  // namespace

LinhaDigitavel ler_linha(std::string_view texto) {
    std::string d;
    for (const char c : texto) {
        if (c >= '0' && c <= '9') {
            d += c;
        } else if (!_separador(c)) {
            return _recusa("tem caracteres que nao sao digitos");
        }
    }
    if (d.size() != 47) return _recusa(fmt::format("tem {} digitos, nao 47", d.size()));
    // Each field is its digits then its check digit: 9 + 1, 10 + 1, 10 + 1.
    constexpr struct { std::size_t inicio, tamanho; } CAMPOS[] = {{0, 9}, {10, 10}, {21, 10}};
    for (int i = 0; i < 3; ++i) {
        const auto [inicio, tamanho] = CAMPOS[i];
        if (_dv_modulo10(std::string_view(d).substr(inicio, tamanho)) !=
            d[inicio + tamanho] - '0') {
            return _recusa(fmt::format("digito verificador do campo {} nao confere", i + 1));
        }
    }
    // Bank and currency, general check digit, due factor and amount, then the free field that
    // the three fields carry.
    std::string barras = d.substr(0, 4) + d[32] + d.substr(33, 14) + d.substr(4, 5) +
                         d.substr(10, 10) + d.substr(21, 10);
    if (_dv_modulo11(barras.substr(0, 4) + barras.substr(5)) != barras[4] - '0') {
        return _recusa("digito verificador geral nao confere");
    }
    return {std::move(d), std::move(barras), {}};
}

std::string erro_linha(std::string_view texto) {
    return common::only_digits(texto).empty() ? "" : ler_linha(texto).erro;
}

std::string linha_agrupada(std::string_view d) {
    return fmt::format("{}.{} {}.{} {}.{} {} {}", d.substr(0, 5), d.substr(5, 5), d.substr(10, 5),
                       d.substr(15, 6), d.substr(21, 5), d.substr(26, 6), d.substr(32, 1),
                       d.substr(33));
}

}  // namespace tervane::notify
