#include "platform/ambiente.h"

#include <cstdlib>

namespace tervane::platform {

std::optional<std::string> variavel(const char* nome) {
    const char* v = std::getenv(nome);  // NOLINT(concurrency-mt-unsafe): nothing here sets it
    if (!v) return std::nullopt;
    return std::string(v);
}

std::optional<std::string> pasta_dados_comum() {
    return std::nullopt;
}

}  // namespace tervane::platform
