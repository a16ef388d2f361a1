#pragma once
// Reading the fields of a bank's JSON answer, whatever their kinds turn out to be.
#include <optional>
#include <string>
#include <string_view>

#include "billing/types.h"

namespace tervane::billing {

// The answer's JSON. Text that is not JSON (or nests too deep) fails naming the bank, the
// request and the status, never with the JSON library's own text.
Json ler_json(std::string_view banco, std::string_view pedido, long status, std::string_view texto);

// A bank number as the bank publishes it: 1 to `max_digitos` digits. Anything else fails
// with the number shown safely; it is never written.
void conferir_nosso(std::string_view banco, long long bol_id, std::string_view nosso,
                    size_t max_digitos);
// A PIX copy-and-paste text without control characters, else it fails.
void conferir_pix(std::string_view banco, long long bol_id, std::string_view pix);

// obj[chave], or null when obj is not an object or lacks the key; chains safely.
Json _valor(const Json& obj, const char* chave);

// Strings as they are, numbers in their JSON form, anything else "".
std::string _texto(const Json& v);
std::optional<std::string> _texto_nao_vazio(const Json& v);

// Present and neither zero nor empty; numeric text counts as its number.
bool _presente(const Json& v);

}  // namespace tervane::billing
