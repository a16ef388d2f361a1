#include "platform/anexo.h"

#include <fmt/format.h>
#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/escrita_win.h"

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
    // FILE_APPEND_DATA without FILE_WRITE_DATA: the system puts every write at the end. Shared
    // for delete, so that whoever rotates the file can rename it while others hold it.
    HANDLE h = CreateFileW(file.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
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
    // Writers also take turns on a byte far past any end, where no reader ever looks: a
    // record larger than one write, or a system whose append-only handles do not order
    // writers (wine), still lands whole.
    const HANDLE h = como_handle(handle_);
    OVERLAPPED vez{};
    vez.Offset = 0xFFFFFFFEu;
    vez.OffsetHigh = 0x7FFFFFFFu;
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &vez)) {
        throw std::runtime_error(fmt::format("falha ao gravar: erro {}", GetLastError()));
    }
    const DWORD erro = escreve_tudo(h, bytes);
    UnlockFileEx(h, 0, 1, 0, &vez);
    if (erro != 0) throw std::runtime_error(fmt::format("falha ao gravar: erro {}", erro));
}

uint64_t ArquivoAnexo::tamanho() const {
    LARGE_INTEGER t{};
    if (!GetFileSizeEx(como_handle(handle_), &t)) {
        throw std::runtime_error(fmt::format("falha ao ler o tamanho: erro {}", GetLastError()));
    }
    return static_cast<uint64_t>(t.QuadPart);
}

}  // namespace tervane::platform
