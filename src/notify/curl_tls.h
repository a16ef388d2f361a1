#pragma once
// Server checks shared by every TLS connection of the message channels.
#include <curl/curl.h>

#include <optional>
#include <string>

namespace tervane::notify {

// Certificate and host name checked against the system's roots, with CA_BUNDLE, when set,
// trusted beside them (platform::verificar_par). The reason when that cannot be set up.
std::optional<std::string> verificar_servidor(CURL* h);

}  // namespace tervane::notify
