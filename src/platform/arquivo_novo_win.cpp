#include "platform/arquivo_novo.h"

#include <fmt/format.h>
#include <windows.h>

#include <stdexcept>

#include "platform/escrita_win.h"

namespace tervane::platform {

void cria_arquivo_novo(const std::filesystem::path& file, std::string_view bytes) {
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        throw std::runtime_error(e == ERROR_FILE_EXISTS ? std::string("o arquivo ja existe")
                                                        : fmt::format("erro {}", e));
    }
    const DWORD erro = escreve_tudo(h, bytes);
    CloseHandle(h);
    if (erro != 0) {
        DeleteFileW(file.c_str());
        throw std::runtime_error(fmt::format("erro {}", erro));
    }
}

}  // namespace tervane::platform
