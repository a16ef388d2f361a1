// tervane-agent: the tray agent, the service and the one-shot modes.
#include <fmt/format.h>

#include "agent/config/clientes.h"
#include "agent/modos.h"
#include "billing/conciliar.h"
#include "billing/emitir.h"
#include "common/output.h"
#include "notify/boleto_pdf.h"

namespace {

using namespace tervane;

agent::Operacoes operacoes() {
    agent::Operacoes ops;
    ops.carregar_clientes = [] { return config::carregar_clientes(); };
    ops.cmd_emitir = billing::cmd_emitir;
    ops.cmd_conciliar = billing::cmd_conciliar;
    // The reminder run is not part of this build yet; it says so once per client.
    ops.processar = [](const agent::Cliente& cli, bool, bool, bool, bool) {
        common::say(
            fmt::format("[lembretes][{}] ainda nao instalado nesta versao", agent::_nome(cli)));
    };
    ops.gera_pdf = [](const notify::Candidato& c, const std::filesystem::path& path) {
        notify::gera_pdf(c, path);
    };
    return ops;
}

}  // namespace

int main(int argc, char** argv) {
    return agent::main_agente({argv + 1, argv + argc}, operacoes());
}
