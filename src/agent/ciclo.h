#pragma once
// The periodic cycle of the tray agent and the service, and the daily reminder gate.
#include "agent/shell.h"

namespace tervane::agent {

constexpr size_t ERRO_MAX = 200;

// One cycle: issue and reconcile every client, then the reminder gate; standard output goes
// to the log meanwhile. One cycle at a time per process: a second caller waits.
void _rodar(const Shell& s, bool dry);
// The cycle's certificate warnings into STATE and, for the panel, AVISOS_FILE in DATA.
void _publicar_avisos(const Shell& s);
// Reminders once a day, Monday to Friday from 09:00 to 17:59 (notify::HORARIO).
void _lembretes_se_devido(const Shell& s, bool dry);
// A cycle unless paused, then `intervalo` seconds; until a stop is asked for (never, but in
// the service).
void _loop(const Shell& s);

}  // namespace tervane::agent
