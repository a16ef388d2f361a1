#pragma once
// Payer fields both banks receive in the same shape.
#include <string>
#include <string_view>

namespace tervane::billing {

// The digits of a postcode padded on the left to 8; longer digit runs are kept whole.
std::string _cep8(std::string_view cep);

// No white space, one at-sign with something before it, and after it a point with
// something on each side.
bool _email_simples(std::string_view email);

// "JURIDICA" for more than 11 digits (a CNPJ), else "FISICA".
std::string _tipo_pessoa(std::string_view digitos);

// The first n characters of the value, or of `padrao` when the value is empty.
std::string _campo(std::string_view valor, std::string_view padrao, size_t n);

}  // namespace tervane::billing
