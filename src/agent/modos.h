#pragma once
// The one executable's modes, chosen by flags, after the start-up every mode shares.
#include <string>
#include <vector>

#include "agent/shell.h"

namespace tervane::agent {

enum class Modo { painel, config, smoke, lembretes, resumo, service, tray };

struct Escolha {
    Modo modo = Modo::tray;
    bool dry = false;    // --lembretes-dry
    bool todos = false;  // --todos
};

// Only the presence of a flag counts; the first present of --painel, --config,
// --lembretes-smoke, --lembretes/--lembretes-dry, --service wins.
Escolha escolher_modo(const std::vector<std::string>& args);

// One reminder run over all clients, reconciling each first unless dry; the exit status.
int _lembretes_avulso(const Shell& s, bool dry, bool todos);
// --resumo-dry: each client's summary as it would be sent now, to standard output; nothing
// is sent. The exit status.
int _resumo_dry(const Shell& s);
// Self-test of the boleto PDF; writes lembretes_smoke.txt in the data folder.
int _smoke(const Shell& s);

// Start-up (folders, ajustes.json, agent.json, FBCLIENT, log), then the chosen mode; the
// process's exit status.
int main_agente(const std::vector<std::string>& args, Operacoes ops);

}  // namespace tervane::agent
