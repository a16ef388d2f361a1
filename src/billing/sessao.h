#pragma once
// One token per account, reused across the issue and reconciliation cycles until shortly
// before it expires, as the banks ask; a token the bank stops taking is replaced once.
#include <optional>
#include <string>
#include <vector>

#include "billing/types.h"

namespace tervane::billing {

// Tokens are renewed this long before the lifetime the bank gave them ends (seconds).
inline constexpr double MARGEM_TOKEN = 60;
// Lifetime assumed when the bank does not give one: C6's inactivity limit.
inline constexpr double VALIDADE_PADRAO = 600;
// Replaced tokens an account's session remembers, the newest: a request still holding one
// gets the current token, and answers are masked of them. Older ones left use long ago.
inline constexpr size_t TOKENS_ANTERIORES = 4;

// The account's token: the held one while it lasts, else a new one from the adapter.
std::string token_da_conta(const ContaCfg& cfg, const BankAdapter& ad);

// The account's current token when `token` is one it held (a 401 may have replaced it).
std::string token_atual(const ContaCfg& cfg, const std::string& token);

// After a 401 to `token`: a new token once per held token (the one a request beside it took
// already, when it was replaced meanwhile), or none when the account has no session or it was
// renewed already.
std::optional<std::string> renovar_token(const ContaCfg& cfg, const std::string& token);

// Every token the account's session holds or held, for masking.
std::vector<std::string> tokens_da_conta(const ContaCfg& cfg);

// Forgets every held token (tests; a changed configuration).
void esquecer_tokens();

}  // namespace tervane::billing
