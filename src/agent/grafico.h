#pragma once
// The modes with windows live in a module of their own (the only code that links Qt), loaded
// from the program folder when one of them is chosen.
#include "agent/modos.h"

namespace tervane::agent {

// The tray agent, the panel or the configuration window; the exit status. A module that
// cannot be loaded is reported on standard error with status 1.
int _modo_grafico(Modo modo, Shell& s);

}  // namespace tervane::agent
