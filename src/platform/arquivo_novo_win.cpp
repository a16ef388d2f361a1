#include "platform/arquivo_novo.h"

#include <fmt/format.h>
#include <windows.h>

#include <stdexcept>

namespace tervane::platform {

void cria_arquivo_novo(const std::filesystem::path& file, std::string_view bytes) {
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        throw std::runtime_error(e == ERROR_FILE_EXISTS ? std::string("o arquivo ja existe")
                                                        : fmt::format("erro {}", e));
    }
    DWORD erro = 0;
    while (!bytes.empty() && erro == 0) {
        const DWORD parte = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
        DWORD n = 0;
        if (WriteFile(h, bytes.data(), parte, &n, nullptr) && n > 0) {
            bytes.remove_prefix(n);
        } else {
            erro = GetLastError();
        }
    }
    CloseHandle(h);
    if (erro != 0) {
        DeleteFileW(file.c_str());
        throw std::runtime_error(fmt::format("erro {}", erro));
    }
}

}  // namespace tervane::platform
