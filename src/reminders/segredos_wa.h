#pragma once
// What a WhatsApp provider's settings hold that must never be printed or logged: a provider
// may echo any part of the request (URL, query, headers, body) in its answer.
#include <string>
#include <vector>

#include "common/json_text.h"

namespace tervane::reminders {

// Values of 16 or more letters, digits and . _ ~ + / = : - with at least 3 of each kind
// are taken for keys, whatever they are called.
inline constexpr size_t OPACO_MIN = 16;

// Meta's access token.
std::vector<std::string> segredos_waba(const common::Json& waba);

// A generic provider's: every header value but Content-Type's and Accept's (and its last
// word, the token of "Bearer <token>"), the user and password in the URL, the values named
// like a credential (key, token, secret, senha, chave, pass, auth, sig, cred...) in the URL's
// path and query and in the body at any depth, and any value there that looks like a key.
// Only the settings' own text counts: the placeholders, the payer's data, are left out.
std::vector<std::string> segredos_api(const common::Json& api);

}  // namespace tervane::reminders
