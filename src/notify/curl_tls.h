#pragma once
// Server checks shared by every TLS connection of the message channels.
#include <curl/curl.h>

namespace tervane::notify {

// Certificate and host name checked; CA_BUNDLE, when set, trusted beside the system's roots.
void verificar_servidor(CURL* h);

}  // namespace tervane::notify
