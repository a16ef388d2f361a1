#pragma once
// The configuration window's connection test: the ERP reached with the values as typed, and
// what the cycles would find there.
#include <filesystem>
#include <string>

#include "agent/config/clientes.h"

namespace tervane::agent {

struct TesteConexao {
    bool ok = false;
    std::string texto;  // for the user: what was found, or why it failed
};

// Connects through `fbclient`, counts the companies and lists the accounts that issue boletos
// at the client's banks. Never throws; a failure is also logged with its whole text.
TesteConexao _testar_conexao(const config::Cliente& cli, const std::filesystem::path& fbclient);

}  // namespace tervane::agent
