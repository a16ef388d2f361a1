// tervane-agent: the tray agent, the service and the one-shot modes.
#include <fmt/format.h>

#include <stdexcept>

#include "agent/config/clientes.h"
#include "agent/modos.h"
#include "common/output.h"

namespace {

using namespace tervane;

// Until the billing and reminder pieces are wired in, each one says so in one line.
void ausente(std::string_view peca, const agent::Cliente& cli) {
    common::say(fmt::format("[{}][{}] ainda nao instalado nesta versao", peca, agent::_nome(cli)));
}

agent::Operacoes operacoes() {
    agent::Operacoes ops;
    ops.carregar_clientes = [] { return config::carregar_clientes(); };
    ops.cmd_emitir = [](const agent::Cliente& cli, bool) { ausente("EMITIR", cli); };
    ops.cmd_conciliar = [](const agent::Cliente& cli, bool, int) { ausente("CONCILIAR", cli); };
    ops.processar = [](const agent::Cliente& cli, bool, bool, bool, bool) {
        ausente("lembretes", cli);
    };
    ops.gera_pdf = [](const agent::SmokeCandidato&, const std::filesystem::path&) {
        throw std::runtime_error("gera_pdf ainda nao instalado nesta versao");
    };
    return ops;
}

}  // namespace

int main(int argc, char** argv) {
    return agent::main_agente({argv + 1, argv + argc}, operacoes());
}
