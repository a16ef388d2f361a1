#include <chrono>
#include <exception>
#include <string>

#include "platform/aviso.h"
#include "platform/processo.h"

namespace tervane::platform {

void aviso_desktop(std::string_view texto) {
    try {
        // executar starts every child with CREATE_NO_WINDOW.
        executar({{"msg", "*", "/time:120", std::string(texto)}, "", std::chrono::seconds(15)});
    } catch (const std::exception&) {
        // Editions without msg, or no session to show it in.
    }
}

}  // namespace tervane::platform
