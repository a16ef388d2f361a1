#include "platform/dynlib.h"

#include <fmt/format.h>
#include <windows.h>

#include <stdexcept>
#include <string>

#include "platform/win_texto.h"

namespace tervane::platform {

void* load_library(const std::filesystem::path& file) {
    // The program's folder and System32 only, never the current folder or PATH, where
    // anyone may plant a DLL of the same name; an absolute path also brings the DLLs beside
    // it (fbclient.dll ships its own).
    const DWORD flags = LOAD_LIBRARY_SEARCH_DEFAULT_DIRS |
                        (file.is_absolute() ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR : 0);
    HMODULE lib = LoadLibraryExW(file.c_str(), nullptr, flags);
    if (!lib) {
        const DWORD code = GetLastError();
        throw std::runtime_error(fmt::format("não foi possível carregar a biblioteca {}: {}",
                                             win::estreito(file.native()),
                                             win::mensagem_sistema(code)));
    }
    return lib;
}

Symbol library_symbol(void* library, const char* name) {
    return reinterpret_cast<Symbol>(GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace tervane::platform
