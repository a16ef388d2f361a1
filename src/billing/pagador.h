#pragma once
// Payer fields both banks receive in the same shape, checked against what their published
// schemas take: what can be normalised without guessing is; what the bank would refuse
// fails the boleto with a message naming the ERP field.
#include <optional>
#include <string>
#include <string_view>

namespace tervane::billing {

// The digits of a postcode padded on the left to 8; more than 8 digits fails.
std::string _cep8(std::string_view cep);

// No white space, one at-sign with something before it, and after it a point with
// something on each side.
bool _email_simples(std::string_view email);

// Why the bank would refuse a non-empty e-mail (shape, control characters, commas, longer
// than `maximo`), or none when it takes it.
std::optional<std::string> _email_recusado(std::string_view email, size_t maximo);

// The line saying that the payer's e-mail stays out of the request, or none when it goes.
std::optional<std::string> _aviso_email(long long empresa, long long bol_id, std::string_view email,
                                        std::string_view banco, size_t maximo);

// "JURIDICA" for more than 11 digits (a CNPJ), else "FISICA".
std::string _tipo_pessoa(std::string_view digitos);

// The digits of the payer's CPF (11) or CNPJ (14); any other count fails.
std::string _doc_pagador(std::string_view doc);

// The state in upper case ("RJ" when empty); anything but a Brazilian state fails.
std::string _uf_pagador(std::string_view uf);

// The first n characters of the value, or of `padrao` when the value is empty. A value with
// control characters (CR, LF, ESC...) or only blanks fails, naming `campo`.
std::string _campo(std::string_view valor, std::string_view padrao, size_t n,
                   const char* campo = "campo");

// The text as a message may show it: between single quotes, control characters written as
// \xNN, so that a value can never add a line of its own.
std::string _visivel(std::string_view s);

}  // namespace tervane::billing
