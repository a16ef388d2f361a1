#include "platform/anexo.h"

#include <fmt/format.h>
#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tervane::platform {
namespace {

std::string nome(const std::filesystem::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

HANDLE como_handle(long long h) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(h));
}

}  // namespace

ArquivoAnexo::ArquivoAnexo(const std::filesystem::path& file) {
    // FILE_APPEND_DATA without FILE_WRITE_DATA: the system puts every write at the end.
    HANDLE h = CreateFileW(file.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        throw std::runtime_error(
            fmt::format("nao consegui abrir {}: erro {}", nome(file), GetLastError()));
    }
    handle_ = static_cast<long long>(reinterpret_cast<intptr_t>(h));
}

ArquivoAnexo::~ArquivoAnexo() {
    CloseHandle(como_handle(handle_));
}

void ArquivoAnexo::anexar(std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD parte = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
        DWORD n = 0;
        if (!WriteFile(como_handle(handle_), bytes.data(), parte, &n, nullptr) || n == 0) {
            throw std::runtime_error(fmt::format("falha ao gravar: erro {}", GetLastError()));
        }
        bytes.remove_prefix(n);
    }
}

}  // namespace tervane::platform
