#pragma once
// clientes.json and agent.json.
#include <filesystem>
#include <vector>

#include "common/json_text.h"

namespace tervane::config {

using Cliente = common::Json;
using AgentCfg = common::Json;

// Data folder first, then the program folder; protected values turned back. Throws on a
// parse failure or a protected value that cannot be read here.
std::vector<Cliente> carregar_clientes();

AgentCfg _load_agent_cfg(const std::filesystem::path& agent_cfg);
void _save_agent_cfg(const std::filesystem::path& agent_cfg, const AgentCfg& cfg);

}  // namespace tervane::config
