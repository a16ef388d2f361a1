#include "platform/executavel.h"

#include <windows.h>

#include <stdexcept>
#include <string>

namespace tervane::platform {

std::filesystem::path caminho_executavel() {
    // Long paths do not fit MAX_PATH; grow until the whole name fits.
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) throw std::runtime_error("nao foi possivel localizar o executavel");
        if (n < buf.size()) {
            buf.resize(n);
            return std::filesystem::path(buf);
        }
        buf.resize(buf.size() * 2);
    }
}

}  // namespace tervane::platform
