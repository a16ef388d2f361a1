#pragma once
// One HTTP(S) request to a WhatsApp provider; never throws.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tervane::reminders {

// A provider's answer is read up to this size; the rest is not waited for.
inline constexpr std::size_t MAX_RESPOSTA = 1 << 20;

using Cabecalhos = std::vector<std::pair<std::string, std::string>>;

struct RespostaHttp {
    long status = 0;            // 0 when no HTTP answer came
    std::string texto;          // the body as UTF-8 (invalid bytes dropped), or the failure text
    std::string retry_after{};  // the answer's Retry-After header, if any
    bool incerto = false;       // no answer after the whole request went out
};

// Header values are made one line; a header name that is not a plain token gives status 0.
RespostaHttp _http(std::string_view url, std::string_view metodo, const Cabecalhos& headers,
                   std::string_view corpo, double timeout_s = 30);

// Everything but A-Z a-z 0-9 - . _ ~ as %XX, for a value placed inside a URL.
std::string _pct(std::string_view valor);

}  // namespace tervane::reminders
