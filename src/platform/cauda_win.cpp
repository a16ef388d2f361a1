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
    const struct Fecha {
        HANDLE h;
        ~Fecha() { CloseHandle(h); }
    } fecha{h};
    LARGE_INTEGER t{};
    if (!GetFileSizeEx(h, &t)) throw falha();
    const auto tamanho = static_cast<uint64_t>(std::max<LONGLONG>(t.QuadPart, 0));
    return detail::fim_de(tamanho, n, [&](char* destino, size_t quanto, uint64_t posicao) {
        OVERLAPPED onde{};
        onde.Offset = static_cast<DWORD>(posicao);
        onde.OffsetHigh = static_cast<DWORD>(posicao >> 32);
        DWORD k = 0;
        if (!ReadFile(h, destino, static_cast<DWORD>(std::min<size_t>(quanto, 1u << 30)), &k,
                      &onde)) {
            if (GetLastError() == ERROR_HANDLE_EOF) return size_t{0};
            throw falha();
        }
        return static_cast<size_t>(k);
    });
}

}  // namespace tervane::platform
