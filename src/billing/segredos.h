#pragma once
// Error texts reach progress lines, the log and the tray; the secrets they might quote
// (database password, client secret, token) are blanked on the way.
#include <initializer_list>
#include <string>
#include <string_view>

namespace tervane::billing {

std::string sem_segredos(std::string texto, std::initializer_list<std::string_view> segredos);

// The first `n` characters of an error text, without the secrets.
std::string erro_curto(std::string_view texto, size_t n,
                       std::initializer_list<std::string_view> segredos);

}  // namespace tervane::billing
