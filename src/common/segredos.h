#pragma once
// Error texts reach progress lines, the log and the tray; the secrets they might quote
// (database password, client secret, token, SMTP password) are blanked on the way.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tervane::common {

// Shorter secrets are left alone: masking them would garble the text and hide nothing.
inline constexpr size_t SEGREDO_MIN = 4;

// The spellings a secret takes when a peer echoes what it was sent: as written,
// percent-decoded (with "+" as "+" and as a blank), percent-encoded, and inside a JSON string
// (non-ASCII as it is and escaped).
std::vector<std::string> grafias(std::string_view segredo);

// Every occurrence of a secret, in any of its spellings and wherever it stands, becomes "***"
// as a whole; longer ones first, so one that holds another is blanked whole. The one mask
// of every text that is printed or logged.
std::string sem_segredos(std::string texto, const std::vector<std::string>& segredos);
std::string sem_segredos(std::string texto, std::initializer_list<std::string_view> segredos);

// The first `n` characters of an error text, without the secrets.
std::string erro_curto(std::string_view texto, size_t n,
                       std::initializer_list<std::string_view> segredos);

}  // namespace tervane::common
