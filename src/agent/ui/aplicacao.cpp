#include "agent/ui/aplicacao.h"

namespace tervane::agent::ui {
namespace {

// QApplication keeps references to these for its whole life.
int argc = 1;
char programa[] = "tervane-agent";
char* argv[] = {programa, nullptr};

}  // namespace

std::filesystem::path _exe_path(const Shell& s) {
    return s.BASE / TERVANE_AGENT_EXE;
}

Aplicacao::Aplicacao(bool fim_com_ultima_janela) : QApplication(argc, argv) {
    setQuitOnLastWindowClosed(fim_com_ultima_janela);
}

}  // namespace tervane::agent::ui
