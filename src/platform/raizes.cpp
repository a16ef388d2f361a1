#include "platform/raizes.h"

#include <curl/curl.h>

#include <filesystem>

#include "common/files.h"

namespace tervane::platform {

std::string raizes_com(const std::string& extra) {
    if (extra.empty()) return "";
    std::string pem;
    const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
    std::error_code ec;
    if (v && v->cainfo && std::filesystem::is_regular_file(v->cainfo, ec)) {
        pem = common::read_file(v->cainfo);
    }
    if (!pem.empty() && pem.back() != '\n') pem += '\n';
    return pem + common::read_file(extra);
}

}  // namespace tervane::platform
