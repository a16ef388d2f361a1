#include "platform/elevacao.h"

#include "platform/win_texto.h"

namespace tervane::platform {

void iniciar_elevado(const std::filesystem::path& programa, const std::vector<std::string>& args) {
    std::wstring parametros;
    for (const auto& a : args) {
        if (!parametros.empty()) parametros += L' ';
        parametros += win::citar(win::largo(a));
    }
    win::runas(programa.wstring(), parametros, SW_SHOWNORMAL);
}

}  // namespace tervane::platform
