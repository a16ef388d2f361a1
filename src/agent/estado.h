#pragma once
// STATE: what the tray shows about the cycles of this process.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tervane::agent {

struct Estado {
    bool paused = false;
    std::optional<std::string> erro;    // first 200 characters of the last failure
    std::optional<std::string> ultimo;  // "%d/%m %H:%M" of the last completed cycle
    bool rodando_agora = false;
    bool sem_clientes = false;        // the last cycle found no client configured
    std::vector<std::string> avisos;  // certificate warnings and refused settings, last cycle
};

// The certificate warnings and the refused settings of the last cycle, one a line, for the
// service monitor panel.
inline constexpr const char* AVISOS_FILE = "certificados_aviso.txt";

Estado estado();  // a copy
// Changes the record under its lock.
void mudar_estado(const std::function<void(Estado&)>& mudanca);

}  // namespace tervane::agent
