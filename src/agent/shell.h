#pragma once
// What every mode of the agent shares: the folders and files fixed at start, AGENT, and the
// operations table.
#include <filesystem>
#include <mutex>
#include <string>

#include "agent/operacoes.h"

namespace tervane::agent {

namespace fs = std::filesystem;

struct Shell {
    fs::path BASE, DATA, AGENT_CFG, LOG_FILE, FBCLIENT;
    Operacoes ops;

    config::AgentCfg agent() const;        // a copy of AGENT
    void set_agent(config::AgentCfg cfg);  // a configuration window saved

private:
    mutable std::mutex mtx_;
    config::AgentCfg AGENT_ = config::AgentCfg::object();
};

// A client's `nome` as progress lines show it.
std::string _nome(const Cliente& cli);
// Paths in log lines and messages, as UTF-8.
std::string _texto(const fs::path& p);

}  // namespace tervane::agent
