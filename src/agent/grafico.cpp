#include "agent/grafico.h"

#include <cstdio>
#include <string>

#include "agent/log.h"
#include "platform/dynlib.h"
#include "platform/program_dir.h"

namespace tervane::agent {

int _modo_grafico(Modo modo, Shell& s) {
    using Entrada = int (*)(int, Shell*);
    try {
        void* lib = platform::load_library(platform::program_dir() / TERVANE_UI_MODULE);
        const auto entrada =
            reinterpret_cast<Entrada>(platform::library_symbol(lib, "tervane_modo_grafico"));
        if (!entrada) throw std::runtime_error(TERVANE_UI_MODULE ": sem tervane_modo_grafico");
        return entrada(static_cast<int>(modo), &s);
    } catch (const std::exception& e) {
        log_info(std::string("[ERRO] ") + e.what());
        // A graphical start has no console to print to (fmt::print would throw there).
        std::fputs((std::string(e.what()) + "\n").c_str(), stderr);
        return 1;
    }
}

}  // namespace tervane::agent
