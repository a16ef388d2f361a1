#include "platform/destacado.h"

#include <string>

#include "platform/processo.h"
#include "platform/win_texto.h"

namespace tervane::platform {

void iniciar_destacado(const std::vector<std::string>& argv) {
    if (argv.empty()) throw ErroInicio("nenhum programa para iniciar");
    std::wstring linha;
    for (const auto& a : argv) {
        if (!linha.empty()) linha += L' ';
        linha += win::citar(win::largo(a));
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, linha.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT,
                        nullptr, nullptr, &si, &pi)) {
        throw ErroInicio(argv[0] + ": erro " + std::to_string(GetLastError()) + " ao iniciar");
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

}  // namespace tervane::platform
