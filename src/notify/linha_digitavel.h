#pragma once
// The boleto's digitable line as the ERP keeps it: its check digits, and the bar code it is a
// rearrangement of.
#include <string>
#include <string_view>

namespace tervane::notify {

// A line that passed has its 47 digits and the 44 of its bar code (bank, currency, general
// check digit, due factor, amount, free field); one that did not has only `erro`.
struct LinhaDigitavel {
    std::string digitos, barras;
    std::string erro;  // why it does not pass, for the shop: "tem 44 digitos, nao 47", ...
};

// The 47 digits with or without points and blanks between them; the modulo-10 digits of the
// first three fields and the modulo-11 digit of the bar code are checked.
LinhaDigitavel ler_linha(std::string_view texto);

// Why the line kept for a boleto fails its checks; empty when it passes, and when it holds no
// digit at all (the boleto has no line).
std::string erro_linha(std::string_view texto);

// The grouping printed on boletos: AAAAA.AAAAA BBBBB.BBBBBB CCCCC.CCCCCC D EEEEEEEEEEEEEE.
std::string linha_agrupada(std::string_view digitos);

}  // namespace tervane::notify
