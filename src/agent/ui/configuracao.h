#pragma once
// The configuration window: the first entry of clientes.json and the agent's settings.
#include <QDialog>
#include <string>

#include "agent/shell.h"

namespace tervane::agent::ui {

// Builds the window over the current client list, shown and not modal; throws when the list
// cannot be loaded.
QDialog* _janela_config(Shell& s);
// From the tray's menu: the window, or a log line saying why it does not open.
void _abrir_config(Shell& s);
// --config: the window alone; the process's exit status once it closes.
int modo_config(Shell& s);

}  // namespace tervane::agent::ui
