#include "platform/maquina.h"

#include <windows.h>

namespace tervane::platform {

std::string nome_completo() {
    wchar_t nome[256] = {};
    DWORD n = 256;
    if (!GetComputerNameExW(ComputerNameDnsFullyQualified, nome, &n) || n == 0) {
        n = 256;
        if (!GetComputerNameExW(ComputerNameDnsHostname, nome, &n) || n == 0) return "localhost";
    }
    const int k =
        WideCharToMultiByte(CP_UTF8, 0, nome, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(k), '\0');
    WideCharToMultiByte(CP_UTF8, 0, nome, static_cast<int>(n), out.data(), k, nullptr, nullptr);
    return out;
}

}  // namespace tervane::platform
