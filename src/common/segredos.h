#pragma once
// Error texts reach progress lines, the log and the tray; the secrets they might quote
// (database password, client secret, token, SMTP password) are blanked on the way.
#include <initializer_list>
#include <string>
#include <string_view>

namespace tervane::common {

// Shorter secrets are left alone: masking them would garble the text and hide nothing.
inline constexpr size_t SEGREDO_MIN = 4;

// Every occurrence of a secret, wherever it stands, becomes "***" as a whole; longer secrets
// first, so one that holds another is blanked whole.
std::string sem_segredos(std::string texto, std::initializer_list<std::string_view> segredos);

// The first `n` characters of an error text, without the secrets.
std::string erro_curto(std::string_view texto, size_t n,
                       std::initializer_list<std::string_view> segredos);

}  // namespace tervane::common
