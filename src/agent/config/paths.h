#pragma once
// Program folder, shared data folder and the Firebird client library.
#include <filesystem>
#include <string_view>

#include "agent/config/clientes.h"

namespace tervane::config {

namespace fs = std::filesystem;

fs::path base_dir();  // folder of the running executable
fs::path data_dir();  // <root>/Velmora/TervaneAgent, created; resolved anew on each call
// The data folder rule over given PROGRAMDATA and ALLUSERSPROFILE values (UTF-8; nullptr: unset).
fs::path data_dir_em(const char* programdata, const char* allusersprofile, const fs::path& base);

// This executable's build form: the installed package, or a development build.
bool packaged_build();
fs::path packaged_runtime_dir();

// FBCLIENT candidates in order; `c6_fbclient` is the C6_FBCLIENT value ("" when unset).
fs::path resolver_fbclient(bool packaged, const fs::path& runtime_dir, const fs::path& base,
                           std::string_view c6_fbclient);
// A development build takes a non-empty `fbclient` of agent.json as it is, unchecked.
fs::path fbclient_override(bool packaged, const fs::path& resolved, const AgentCfg& agent);
// Both steps for this process: its build form, program folder and environment.
fs::path fbclient_do_processo(const AgentCfg& agent);

}  // namespace tervane::config
