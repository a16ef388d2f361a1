#include "platform/maquina.h"

#include <windows.h>

#include "platform/win_texto.h"

namespace tervane::platform {

std::string nome_completo() {
    wchar_t nome[256] = {};
    DWORD n = 256;
    if (!GetComputerNameExW(ComputerNameDnsFullyQualified, nome, &n) || n == 0) {
        n = 256;
        if (!GetComputerNameExW(ComputerNameDnsHostname, nome, &n) || n == 0) return "localhost";
    }
    return win::estreito({nome, n});
}

}  // namespace tervane::platform
