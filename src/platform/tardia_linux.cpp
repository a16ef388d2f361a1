#include <fmt/format.h>

#include <stdexcept>

#include "platform/tardia.h"

namespace tervane::platform {

Symbol simbolo_tardio(const char* arquivo, const char* nome) {
    // dlopen hands back the same handle for a library already loaded.
    const Symbol s = library_symbol(load_library(arquivo), nome);
    if (!s) {
        throw std::runtime_error(fmt::format(
            "não foi possível carregar a biblioteca {}: sem a função {}", arquivo, nome));
    }
    return s;
}

}  // namespace tervane::platform
