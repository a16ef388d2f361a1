#pragma once
// Reading the fields of a bank's JSON answer, whatever their kinds turn out to be.
#include <optional>
#include <string>

#include "billing/types.h"

namespace tervane::billing {

// obj[chave], or null when obj is not an object or lacks the key; chains safely.
Json _valor(const Json& obj, const char* chave);

// Strings as they are, numbers in their JSON form, anything else "".
std::string _texto(const Json& v);
std::optional<std::string> _texto_nao_vazio(const Json& v);

// Present and neither zero nor empty; numeric text counts as its number.
bool _presente(const Json& v);

}  // namespace tervane::billing
