#pragma once
// Server checks shared by every TLS connection of the message channels.
#include <curl/curl.h>

#include <optional>
#include <string>

namespace tervane::notify {

// Certificate and host name checked; CA_BUNDLE, when set, trusted beside the system's roots
// (libcurl's own option would replace them). The reason when CA_BUNDLE cannot be read.
std::optional<std::string> verificar_servidor(CURL* h);

}  // namespace tervane::notify
