#include "platform/ambiente.h"

#include <windows.h>

namespace tervane::platform {

std::optional<std::string> variavel(const char* nome) {
    std::wstring w_nome;
    for (const char* c = nome; *c; ++c) w_nome += static_cast<wchar_t>(*c);  // ASCII names
    std::wstring valor(256, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n =
            GetEnvironmentVariableW(w_nome.c_str(), valor.data(), static_cast<DWORD>(valor.size()));
        if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        if (n < valor.size()) {
            valor.resize(n);
            break;
        }
        valor.resize(n);  // n is the size needed, with the terminating NUL
    }
    if (valor.empty()) return std::string();
    const int k = WideCharToMultiByte(CP_UTF8, 0, valor.data(), static_cast<int>(valor.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(k), '\0');
    WideCharToMultiByte(CP_UTF8, 0, valor.data(), static_cast<int>(valor.size()), out.data(), k,
                        nullptr, nullptr);
    return out;
}

}  // namespace tervane::platform
