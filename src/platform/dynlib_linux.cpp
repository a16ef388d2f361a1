#include "platform/dynlib.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <stdexcept>

namespace tervane::platform {

void* load_library(const std::filesystem::path& file) {
    void* lib = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        throw std::runtime_error(fmt::format("não foi possível carregar a biblioteca {}: {}",
                                             file.string(), why ? why : "erro desconhecido"));
    }
    return lib;
}

Symbol library_symbol(void* library, const char* name) {
    return reinterpret_cast<Symbol>(dlsym(library, name));
}

}  // namespace tervane::platform
