#pragma once
// The owner hears about each client's day: the facts of the cycles kept in the data folder, an
// alert when a problem has lasted past the client's threshold (and a word when it is over), and
// the daily summary at its hour on business days, through the client's own e-mail relay and
// WhatsApp mode.
#include <filesystem>
#include <string>
#include <vector>

#include "agent/config/clientes.h"

namespace tervane::avisos {

using config::Cliente;

// The facts of this process's cycles go to DIA_FILE in `data` from now on.
void guardar_fatos(const std::filesystem::path& data);

inline constexpr long long LACUNA_MIN_S = 15 * 60;

// After a cycle, for each client with `avisos`: the time its open problems have lasted, their
// alerts and ends, and the summary once due. `intervalo` is the loop's pause in seconds: a gap
// between two cycles longer than twice that and than LACUNA_MIN_S is time the agent was not
// running, and does not count. One client's failure is said as "[avisos][nome] ..." and the
// others go on; nothing throws.
void depois_do_ciclo(const std::vector<Cliente>& clientes, const std::filesystem::path& data,
                     int intervalo);

// Each client's summary as it would be sent now, with its recipients; nothing is sent or kept.
std::string resumos_agora(const std::vector<Cliente>& clientes, const std::filesystem::path& data);

}  // namespace tervane::avisos
