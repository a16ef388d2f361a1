// tervane-agent: the tray agent, the service and the one-shot modes.
#include <algorithm>

#include "agent/config/clientes.h"
#include "agent/config/paths.h"
#include "agent/modos.h"
#include "avisos/avisos.h"
#include "billing/certificado.h"
#include "billing/conciliar.h"
#include "billing/emitir.h"
#include "notify/boleto_pdf.h"
#include "platform/argumentos.h"
#include "reminders/processar.h"

namespace {

using namespace tervane;

// With --motivos every reminder run of the process lists its reasons (--lembretes-dry).
agent::Operacoes operacoes(bool motivos) {
    agent::Operacoes ops;
    // One client's value sealed on another machine fails that client alone.
    ops.carregar_clientes = [] {
        return config::carregar_clientes(config::Ilegivel::fica_lacrado);
    };
    ops.cmd_emitir = billing::cmd_emitir;
    ops.cmd_conciliar = billing::cmd_conciliar;
    ops.processar = [motivos](const agent::Cliente& cli, bool dry, bool force, bool todos,
                              bool notif_force) {
        reminders::Opcoes o;
        o.motivos = motivos;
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
    ops.novo_ciclo_certificados = billing::novo_ciclo_certificados;
    ops.avisos_certificado = billing::avisos_certificado;
    ops.depois_do_ciclo = [](const std::vector<agent::Cliente>& clientes, int intervalo) {
        avisos::depois_do_ciclo(clientes, config::data_dir(), intervalo);
    };
    ops.resumos_agora = [](const std::vector<agent::Cliente>& clientes) {
        return avisos::resumos_agora(clientes, config::data_dir());
    };
    return ops;
}

}  // namespace

int main(int argc, char** argv) {
    const auto args = platform::argumentos(argc, argv);
    const bool motivos = std::find(args.begin(), args.end(), "--motivos") != args.end();
    // What the real cycles of this process do counts in the owner's day.
    tervane::avisos::guardar_fatos(tervane::config::data_dir());
    return agent::main_agente(args, operacoes(motivos));
}
