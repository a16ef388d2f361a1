#pragma once
// The periodic cycle of the tray agent and the service, and the daily reminder gate.
#include <optional>
#include <string>
#include <vector>

#include "agent/shell.h"

namespace tervane::agent {

constexpr size_t ERRO_MAX = 200;

// Issue, then reconcile, one client; the failure's message when either failed. The failure
// is that client's own (a write-back failure included: it ends that client's billing for this
// cycle), the other clients go on.
std::optional<std::string> _faturar(const Shell& s, const Cliente& cli, bool dry, int dias,
                                    int dias_max);

// One cycle: issue and reconcile every client, then the reminder gate; standard output goes
// to the log meanwhile. One cycle at a time per process: a second caller waits. The failure,
// as the status shows it, when the cycle failed.
std::optional<std::string> _rodar(const Shell& s, bool dry);
// A failure as the status shows it: one line, the ERP client's short form, at most ERRO_MAX.
std::string _erro_curto(const std::exception& e);
// The cycle's certificate warnings into STATE and, for the panel, AVISOS_FILE in DATA.
void _publicar_avisos(const Shell& s);
// Reminders once a day, Monday to Friday from 09:00 to 17:59 (notify::HORARIO). A client is
// marked done for the day only when its run reached its end; one that did not (base busy,
// sends on hold, a failure) is tried again at the next pass within the hours, and the day's
// marker waits for every client. The failures, "[lembretes][nome] ..." each.
std::vector<std::string> _lembretes_se_devido(const Shell& s, bool dry);
// A cycle unless paused, then `intervalo` seconds; until a stop is asked for (never, but in
// the service).
void _loop(const Shell& s);

}  // namespace tervane::agent
