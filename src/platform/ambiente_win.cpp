#include "platform/ambiente.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "platform/win_texto.h"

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
    return win::estreito(valor);
}

std::optional<std::string> pasta_dados_comum() {
    PWSTR caminho = nullptr;
    std::optional<std::string> out;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &caminho))) {
        out = win::estreito(caminho);
    }
    CoTaskMemFree(caminho);
    return out;
}

}  // namespace tervane::platform
