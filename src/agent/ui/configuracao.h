#pragma once
// The configuration window: the first entry of clientes.json and the agent's settings.
#include <QDialog>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "agent/shell.h"

namespace tervane::agent::ui {

// Builds the window over the current client list, shown and not modal; throws when the list
// cannot be loaded.
QDialog* _janela_config(Shell& s);
// The window; over a client list that cannot be read, first an offer to put the file aside and
// start anew. `recusado` gets the reason when the user declines or the window cannot open.
void _abrir_config(Shell& s, const std::function<void(const std::string&)>& recusado = {});
// The clientes.json the loader reads: the data folder's, else the program folder's.
std::optional<std::filesystem::path> _lista_clientes(const Shell& s);
// The window's size on a screen with this much room: 660 by 640 when it fits.
QSize _tamanho_inicial(QSize pedido, const QRect& disponivel);
// The window in a process of its own with administrator rights (the prompt first), off the
// window thread; a refusal is shown.
void _abrir_config_elevada(const Shell& s);
// --config: the window alone; the process's exit status once it closes.
int modo_config(Shell& s);

}  // namespace tervane::agent::ui
