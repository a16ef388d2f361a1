#pragma once
// One pass of the core tool over the selected clients.
#include <vector>

#include "agent/config/clientes.h"

namespace tervane::billing {

struct Passe {
    bool emitir = true, conciliar = true, dry = false;
    int dias = 7;
};

// Clients in list order; an error in one ends the pass, leaving the later ones for the next.
void rodar(const std::vector<config::Cliente>& clientes, const Passe& passe);

}  // namespace tervane::billing
