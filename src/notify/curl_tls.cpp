#include "notify/curl_tls.h"

#include <string>

#include "agent/config/ajustes.h"

namespace tervane::notify {

void verificar_servidor(CURL* h) {
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string& ca = config::ajuste("CA_BUNDLE");
    if (!ca.empty()) {
        curl_easy_setopt(h, CURLOPT_CAINFO, ca.c_str());
        curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    }
}

}  // namespace tervane::notify
