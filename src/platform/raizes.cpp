#include "platform/raizes.h"

#include <curl/curl.h>

#include <filesystem>

#include "common/files.h"

namespace tervane::platform {
namespace {

// libcurl's CA path, when it was built with one: the system's roots by hash, each read only
// when a peer's chain needs it, instead of the whole bundle parsed for every connection.
bool pasta_de_raizes() {
    const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
    std::error_code ec;
    return v && v->capath && std::filesystem::is_directory(v->capath, ec);
}

}  // namespace

std::string raizes_com(const std::string& extra) {
    if (extra.empty()) return "";
    std::string pem;
    const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
    std::error_code ec;
    if (!pasta_de_raizes() && v && v->cainfo && std::filesystem::is_regular_file(v->cainfo, ec)) {
        pem = common::read_file(v->cainfo);
    }
    if (!pem.empty() && pem.back() != '\n') pem += '\n';
    return pem + common::read_file(extra);
}

CURLcode verificar_par(CURL* h, const std::string& raizes) {
    CURLcode rc = curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    if (rc == CURLE_OK) rc = curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
    // The Windows certificate store: this libcurl has no CA file of its own. Elsewhere the
    // option would only keep libcurl from caching the parsed bundle.
    if (rc == CURLE_OK) {
        rc = curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    }
#endif
    if (rc == CURLE_OK && pasta_de_raizes()) {
        rc = curl_easy_setopt(h, CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    }
    if (rc == CURLE_OK && !raizes.empty()) {
        curl_blob blob{const_cast<char*>(raizes.data()), raizes.size(), CURL_BLOB_COPY};
        rc = curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
    }
    return rc;
}

}  // namespace tervane::platform
