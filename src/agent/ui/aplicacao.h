#pragma once
// The Qt application of a graphical mode. Windows come and go; only "Sair", or the closing of
// the --config window, ends the process.
#include <QApplication>

namespace tervane::agent::ui {

class Aplicacao : public QApplication {
public:
    explicit Aplicacao(bool fim_com_ultima_janela = false);
};

}  // namespace tervane::agent::ui
