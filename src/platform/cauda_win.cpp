#include <fmt/format.h>
#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "common/files.h"
#include "platform/cauda.h"

namespace tervane::platform {

Cauda ler_cauda(const std::filesystem::path& arquivo, size_t n) {
    const auto falha = [&] {
        return std::runtime_error(fmt::format("nao consegui ler {}: erro {}",
                                              common::utf8_name(arquivo), GetLastError()));
    };
    const HANDLE h = CreateFileW(arquivo.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw falha();
    LARGE_INTEGER t{};
    if (!GetFileSizeEx(h, &t)) {
        const auto e = falha();
        CloseHandle(h);
        throw e;
    }
    const auto tamanho = static_cast<uint64_t>(std::max<LONGLONG>(t.QuadPart, 0));
    const uint64_t desde = tamanho > n ? tamanho - n : 0;
    Cauda c;
    c.inicio = desde == 0;
    c.bytes.resize(static_cast<size_t>(tamanho - desde));
    size_t lido = 0;
    while (lido < c.bytes.size()) {
        OVERLAPPED onde{};
        const uint64_t pos = desde + lido;
        onde.Offset = static_cast<DWORD>(pos);
        onde.OffsetHigh = static_cast<DWORD>(pos >> 32);
        const DWORD parte = static_cast<DWORD>(std::min<size_t>(c.bytes.size() - lido, 1u << 30));
        DWORD k = 0;
        if (!ReadFile(h, c.bytes.data() + lido, parte, &k, &onde)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            const auto e = falha();
            CloseHandle(h);
            throw e;
        }
        if (k == 0) break;  // cut shorter meanwhile
        lido += k;
    }
    CloseHandle(h);
    c.bytes.resize(lido);
    return c;
}

}  // namespace tervane::platform
