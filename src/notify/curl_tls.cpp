#include "notify/curl_tls.h"

#include "agent/config/ajustes.h"
#include "platform/raizes.h"

namespace tervane::notify {

std::optional<std::string> verificar_servidor(CURL* h) {
    std::string raizes;
    try {
        raizes = platform::raizes_com(config::ajuste("CA_BUNDLE"));
    } catch (const std::exception& e) {
        return e.what();
    }
    if (const CURLcode rc = platform::verificar_par(h, raizes); rc != CURLE_OK) {
        return curl_easy_strerror(rc);
    }
    return std::nullopt;
}

}  // namespace tervane::notify
