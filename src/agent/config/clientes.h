#pragma once
// clientes.json and agent.json.
#include <filesystem>
#include <string>
#include <vector>

#include "common/json_text.h"

namespace tervane::config {

using Cliente = common::Json;
using AgentCfg = common::Json;

// Data folder first, then the program folder; protected values turned back. Throws on a
// parse failure or a protected value that cannot be read here.
std::vector<Cliente> carregar_clientes();
// The same over given data and program folders.
std::vector<Cliente> carregar_clientes(const std::filesystem::path& data,
                                       const std::filesystem::path& base);

// What a program that needs clients says when there are none: where the list goes and how to
// make it.
std::string sem_clientes();

// A true/false key of an entry (`prod`): absent or null gives `padrao`; any other kind throws
// a message naming clientes.json, the client and the key.
bool _booleano(const Cliente& cli, const char* chave, bool padrao);

AgentCfg _load_agent_cfg(const std::filesystem::path& agent_cfg);
void _save_agent_cfg(const std::filesystem::path& agent_cfg, const AgentCfg& cfg);

// The two numbers of AgentCfg where they are used; anything but a whole number (and, for the
// interval, one of at least a second) gives the default.
constexpr int INTERVALO_PADRAO = 300;
constexpr int DIAS_PADRAO = 7;
int intervalo_de(const AgentCfg& cfg);
int dias_de(const AgentCfg& cfg);

}  // namespace tervane::config
