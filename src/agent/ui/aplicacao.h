#pragma once
// The Qt application of a graphical mode. Windows come and go; only "Sair", or the closing of
// the --config window, ends the process.
#include <QApplication>
#include <filesystem>

#include "agent/shell.h"

namespace tervane::agent::ui {

class Aplicacao : public QApplication {
public:
    explicit Aplicacao(bool fim_com_ultima_janela = false);
};

// The program itself, in its folder: what autostart, the elevated --config and the reminder
// runs start.
std::filesystem::path _exe_path(const Shell& s);

}  // namespace tervane::agent::ui
