#include "platform/elevacao.h"

#include <cstdlib>

#include "platform/destacado.h"

namespace tervane::platform {

void iniciar_elevado(const std::filesystem::path& programa, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"pkexec", "env"};
    for (const char* nome :
         {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "PROGRAMDATA"}) {
        const char* v = std::getenv(nome);  // NOLINT(concurrency-mt-unsafe)
        if (v && *v) argv.push_back(std::string(nome) + "=" + v);
    }
    argv.push_back(programa.string());
    argv.insert(argv.end(), args.begin(), args.end());
    try {
        iniciar_destacado(argv);
    } catch (const std::exception&) {
        // Not reported, as a refused prompt is not.
    }
}

}  // namespace tervane::platform
