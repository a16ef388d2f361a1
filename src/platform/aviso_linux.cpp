#include <chrono>
#include <exception>
#include <string>

#include "platform/aviso.h"
#include "platform/processo.h"

namespace tervane::platform {

void aviso_desktop(std::string_view texto) {
    const size_t fim = texto.find('\n');
    std::string resumo(texto.substr(0, fim));
    std::string corpo;
    if (fim != std::string_view::npos) {
        corpo = texto.substr(fim + 1);
        corpo.erase(0, corpo.find_first_not_of('\n'));
    }
    try {
        executar(
            {{"notify-send", "-t", "120000", "--", resumo, corpo}, "", std::chrono::seconds(15)});
    } catch (const std::exception&) {
        // No notify-send, or no desktop session to show it in.
    }
}

}  // namespace tervane::platform
