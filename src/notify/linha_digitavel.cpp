#include "notify/linha_digitavel.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace tervane::notify {
namespace {

constexpr std::size_t DIGITOS = 47, BARRAS = 44;

int _dv_modulo10(std::string_view d) {
    int soma = 0, peso = 2;
    for (auto it = d.rbegin(); it != d.rend(); ++it) {
        const int p = (*it - '0') * peso;
        soma += p / 10 + p % 10;
        peso = 3 - peso;
    }
    return (10 - soma % 10) % 10;
}

// Weights 2 to 9 from the right over every digit but the check digit's place (4); a
// remainder that leaves 0, 10 or 11 gives 1.
int _dv_modulo11(std::string_view barras) {
    int soma = 0, peso = 2;
    for (std::size_t i = barras.size(); i-- > 0;) {
        if (i == 4) continue;
        soma += (barras[i] - '0') * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int dv = 11 - soma % 11;
    return dv >= 10 ? 1 : dv;
}

bool _digito(char c) {
    return c >= '0' && c <= '9';
}

bool _separador(char c) {
    return c == '.' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The checks without building any text for a line that passes: the reminder run checks the
// line of every boleto due that day.
struct Conferida {
    std::array<char, DIGITOS> d{};
    std::array<char, BARRAS> barras{};
    std::string erro;
};

Conferida _conferir(std::string_view texto) {
    Conferida c;
    std::size_t n = 0;
    for (const char ch : texto) {
        if (_digito(ch)) {
            if (n < DIGITOS) c.d[n] = ch;
            ++n;
        } else if (!_separador(ch)) {
            c.erro = "tem caracteres que nao sao digitos";
            return c;
        }
    }
    if (n != DIGITOS) {
        c.erro = fmt::format("tem {} digitos, nao 47", n);
        return c;
    }
    const std::string_view d(c.d.data(), DIGITOS);
    // Each field is its digits then its check digit: 9 + 1, 10 + 1, 10 + 1.
    constexpr struct { std::size_t inicio, tamanho; } CAMPOS[] = {{0, 9}, {10, 10}, {21, 10}};
    for (int i = 0; i < 3; ++i) {
        const auto [inicio, tamanho] = CAMPOS[i];
        if (_dv_modulo10(d.substr(inicio, tamanho)) != d[inicio + tamanho] - '0') {
            c.erro = fmt::format("digito verificador do campo {} nao confere", i + 1);
            return c;
        }
    }
    // Bank and currency, general check digit, due factor and amount, then the free field that
    // the three fields carry.
    auto it = std::copy_n(d.begin(), 4, c.barras.begin());
    *it++ = d[32];
    it = std::copy_n(d.begin() + 33, 14, it);
    it = std::copy_n(d.begin() + 4, 5, it);
    it = std::copy_n(d.begin() + 10, 10, it);
    std::copy_n(d.begin() + 21, 10, it);
    const std::string_view barras(c.barras.data(), BARRAS);
    if (_dv_modulo11(barras) != barras[4] - '0') c.erro = "digito verificador geral nao confere";
    return c;
}

}  // namespace

LinhaDigitavel ler_linha(std::string_view texto) {
    Conferida c = _conferir(texto);
    if (!c.erro.empty()) return {{}, {}, std::move(c.erro)};
    return {std::string(c.d.data(), DIGITOS), std::string(c.barras.data(), BARRAS), {}};
}

std::string erro_linha(std::string_view texto) {
    if (std::none_of(texto.begin(), texto.end(), _digito)) return "";
    return _conferir(texto).erro;
}

std::string linha_agrupada(std::string_view d) {
    return fmt::format("{}.{} {}.{} {}.{} {} {}", d.substr(0, 5), d.substr(5, 5), d.substr(10, 5),
                       d.substr(15, 6), d.substr(21, 5), d.substr(26, 6), d.substr(32, 1),
                       d.substr(33));
}

}  // namespace tervane::notify
