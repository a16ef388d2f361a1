#pragma once
// The tray agent: icon, menu and log window over STATE and the log ring.
#include <QMenu>
#include <functional>
#include <optional>
#include <string>

#include "agent/estado.h"
#include "agent/shell.h"

namespace tervane::agent::ui {

struct AcoesMenu {
    std::function<void()> rodar, pausar, testar, configurar, autostart, ver_log, sair;
};

// The menu's items from the state of the moment it opens.
void _menu(QMenu& menu, const Estado& e, bool autostart, const AcoesMenu& acoes);
// The message after a dry run from the menu: its failure with a warning icon, nothing to test,
// or done.
void _resultado_teste(const std::optional<std::string>& falha, bool sem_clientes);
// The log window over LOG_RING, with "Atualizar".
void _janela_log();

// Icon, loop thread and menu; runs until "Sair".
int modo_bandeja(Shell& s);

}  // namespace tervane::agent::ui
