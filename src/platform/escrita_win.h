#pragma once
// Windows only: the whole buffer through WriteFile, which may take less than asked.
#include <windows.h>

#include <algorithm>
#include <string_view>

namespace tervane::platform {

// 0, or the system's error code of the write that failed.
inline DWORD escreve_tudo(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD parte = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
        DWORD n = 0;
        if (!WriteFile(h, bytes.data(), parte, &n, nullptr) || n == 0) return GetLastError();
        bytes.remove_prefix(n);
    }
    return 0;
}

}  // namespace tervane::platform
