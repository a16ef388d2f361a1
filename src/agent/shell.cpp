#include "agent/shell.h"

namespace tervane::agent {

config::AgentCfg Shell::agent() const {
    std::lock_guard lock(mtx_);
    return AGENT_;
}

void Shell::set_agent(config::AgentCfg cfg) {
    std::lock_guard lock(mtx_);
    AGENT_ = std::move(cfg);
}

std::string _nome(const Cliente& cli) {
    const auto it = cli.find("nome");
    if (it == cli.end()) return "";
    return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string _texto(const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

notify::Candidato smoke_candidato() {
    notify::Candidato c;
    c.emp = 1;
    c.bid = 0;
    c.doc = "SMOKE";
    c.nome = "Teste";
    c.valor = common::Decimal(1);
    c.venc = common::local_today();
    c.doc_cli = "";
    c.pix = "00020101smoketest";
    c.linha = "";
    return c;
}

}  // namespace tervane::agent
