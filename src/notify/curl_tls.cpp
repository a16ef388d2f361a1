#include "notify/curl_tls.h"

#include "agent/config/ajustes.h"
#include "platform/raizes.h"

namespace tervane::notify {

std::optional<std::string> verificar_servidor(CURL* h) {
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    std::string raizes;
    try {
        raizes = platform::raizes_com(config::ajuste("CA_BUNDLE"));
    } catch (const std::exception& e) {
        return e.what();
    }
    if (raizes.empty()) return std::nullopt;
    curl_blob blob{raizes.data(), raizes.size(), CURL_BLOB_COPY};
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
    // On Windows the machine's store as well.
    curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    return std::nullopt;
}

}  // namespace tervane::notify
