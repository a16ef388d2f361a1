#pragma once
// One pass of the core tool over the selected clients.
#include <exception>
#include <functional>
#include <vector>

#include "agent/config/clientes.h"

namespace tervane::billing {

struct Passe {
    bool emitir = true, conciliar = true, dry = false;
    int dias = config::DIAS_PADRAO, dias_max = config::DIAS_MAX_PADRAO;
};

// Clients in list order. An error in one (a WriteBackError included) ends that client's part
// of the pass and goes to `falhou`; the later clients are worked. False when any failed.
bool rodar(const std::vector<config::Cliente>& clientes, const Passe& passe,
           const std::function<void(const std::exception&)>& falhou);

}  // namespace tervane::billing
