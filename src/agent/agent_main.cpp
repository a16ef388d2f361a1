// tervane-agent: the tray agent, the service and the one-shot modes.
#include "agent/config/clientes.h"
#include "agent/modos.h"
#include "billing/conciliar.h"
#include "billing/emitir.h"
#include "notify/boleto_pdf.h"
#include "platform/argumentos.h"
#include "reminders/processar.h"

namespace {

using namespace tervane;

agent::Operacoes operacoes() {
    agent::Operacoes ops;
    // One client's value sealed on another machine fails that client alone.
    ops.carregar_clientes = [] {
        return config::carregar_clientes(config::Ilegivel::fica_lacrado);
    };
    ops.cmd_emitir = billing::cmd_emitir;
    ops.cmd_conciliar = billing::cmd_conciliar;
    ops.processar = [](const agent::Cliente& cli, bool dry, bool force, bool todos,
                       bool notif_force) {
        reminders::Opcoes o;
        o.dry = dry;
        o.force = force;
        o.todos = todos;
        o.notif_force = notif_force;
        const reminders::Resultado r = reminders::processar(cli, o);
        using enum reminders::Parada;
        return agent::Desfecho{
            .concluido = r.parada != ocupado && r.parada != suspenso && r.parada != fora_do_horario,
            .texto = r.resumo};
    };
    ops.gera_pdf = [](const notify::Candidato& c, const std::filesystem::path& path) {
        notify::gera_pdf(c, path);
    };
    return ops;
}

}  // namespace

int main(int argc, char** argv) {
    return agent::main_agente(platform::argumentos(argc, argv), operacoes());
}
