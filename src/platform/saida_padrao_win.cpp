#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/saida_padrao.h"

namespace tervane::platform::detail {
namespace {

std::optional<Identidade> de(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION i{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &i)) {
        return std::nullopt;
    }
    const auto junta = [](DWORD alto, DWORD baixo) {
        return (static_cast<uint64_t>(alto) << 32) | baixo;
    };
    return Identidade{i.dwVolumeSerialNumber, junta(i.nFileIndexHigh, i.nFileIndexLow),
                      junta(i.nFileSizeHigh, i.nFileSizeLow)};
}

}  // namespace

std::optional<Identidade> identidade_fluxo(int fluxo) {
    const intptr_t h = _get_osfhandle(fluxo);
    if (h == -1 || h == -2) return std::nullopt;
    return de(reinterpret_cast<HANDLE>(h));
}

std::optional<Identidade> identidade(const std::filesystem::path& arquivo) {
    const HANDLE h = CreateFileW(arquivo.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    const auto id = de(h);
    CloseHandle(h);
    return id;
}

void apontar(int fluxo, const std::filesystem::path& arquivo) {
    // Shared for delete, so that the file can be rotated while the panel reads it.
    const HANDLE h = CreateFileW(arquivo.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;  // the output goes on where it was
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_APPEND | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        return;
    }
    FILE* f = fluxo == 1 ? stdout : stderr;
    std::fflush(f);
    _dup2(fd, fluxo);
    _close(fd);
    SetStdHandle(fluxo == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE,
                 reinterpret_cast<HANDLE>(_get_osfhandle(fluxo)));
    // A program started without handles has streams tied to no descriptor, which freopen
    // refuses; they take over a stream opened on the descriptor instead.
    if (_fileno(f) != fluxo) {
        if (FILE* novo = _fdopen(fluxo, "a")) *f = *novo;
    }
    // Each line at once: the panel shows the file while the service runs.
    std::setvbuf(f, nullptr, _IONBF, 0);
}

}  // namespace tervane::platform::detail
