// The module's one entry: the program calls it for the modes with windows.
#include "agent/grafico.h"
#include "agent/ui/bandeja.h"
#include "agent/ui/configuracao.h"
#include "agent/ui/painel.h"

extern "C" int tervane_modo_grafico(int modo, tervane::agent::Shell* s) {
    using tervane::agent::Modo;
    namespace ui = tervane::agent::ui;
    switch (static_cast<Modo>(modo)) {
        case Modo::painel:
            return ui::modo_painel(*s);
        case Modo::config:
            return ui::modo_config(*s);
        default:
            return ui::modo_bandeja(*s);
    }
}
