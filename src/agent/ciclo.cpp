#include "agent/ciclo.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <mutex>

#include "agent/estado.h"
#include "agent/log.h"
#include "common/clock.h"
#include "common/files.h"
#include "common/output.h"
#include "common/parada.h"
#include "common/unicode.h"
#include "notify/horario.h"

namespace tervane::agent {
namespace {

std::mutex ciclo_mtx;

// Standard output goes to the log for the guard's lifetime, whatever happens inside.
struct Captura {
    Captura() { common::set_output_sink(_stdout_to_log); }
    ~Captura() { common::set_output_sink({}); }
    Captura(const Captura&) = delete;
    Captura& operator=(const Captura&) = delete;
};

std::string ler_marcador(const fs::path& arquivo) {
    try {
        return common::strip(common::read_text(arquivo));
    } catch (const std::exception&) {
        return "";  // missing or unreadable: not run today
    }
}

}  // namespace

void _publicar_avisos(const Shell& s) {
    const auto avisos =
        s.ops.avisos_certificado ? s.ops.avisos_certificado() : std::vector<std::string>{};
    mudar_estado([&](Estado& e) { e.avisos = avisos; });
    const fs::path arquivo = s.DATA / AVISOS_FILE;
    try {
        if (avisos.empty()) {
            std::error_code ec;
            fs::remove(arquivo, ec);
        } else {
            common::write_file(arquivo, fmt::format("{}", fmt::join(avisos, "\n")));
        }
    } catch (const std::exception&) {
        // The panel shows the warnings of an earlier cycle; the log has this one's.
    }
}

void _lembretes_se_devido(const Shell& s, bool dry) {
    const common::DateTime agora = common::local_now();
    const std::string hoje = common::iso(agora.date);
    const fs::path marcador = s.DATA / "lembretes_last.txt";
    if (!dry) {
        if (ler_marcador(marcador) == hoje) return;
        if (!notify::em_horario(agora)) return;
    }
    for (const auto& cli : s.ops.carregar_clientes()) {
        try {
            // The gate has applied the business hours already.
            s.ops.processar(cli, dry, true, false, false);
        } catch (const std::exception& e) {
            log_info(
                fmt::format("[lembretes][{}] {}", _nome(cli), common::prefix(e.what(), ERRO_MAX)));
        }
    }
    if (!dry) {
        try {
            common::write_file(marcador, hoje);
        } catch (const std::exception&) {
            // Runs again at the next cycle within the hours.
        }
    }
}

void _rodar(const Shell& s, bool dry) {
    std::lock_guard ciclo(ciclo_mtx);
    mudar_estado([](Estado& e) { e.rodando_agora = true; });
    std::optional<std::string> falha;
    if (s.ops.novo_ciclo_certificados) s.ops.novo_ciclo_certificados();
    try {
        const Captura captura;
        const int dias = config::dias_de(s.agent());
        for (const auto& cli : s.ops.carregar_clientes()) {
            if (common::parada_pedida()) break;
            s.ops.cmd_emitir(cli, dry);
            s.ops.cmd_conciliar(cli, dry, dias);
        }
        if (!common::parada_pedida()) _lembretes_se_devido(s, dry);
    } catch (const std::exception& e) {
        falha = e.what();
    } catch (...) {
        falha = "falha desconhecida no ciclo";
    }
    if (falha) {
        mudar_estado([&](Estado& e) { e.erro = common::prefix(*falha, ERRO_MAX); });
        log_info("[ERRO] " + *falha);
    } else {
        const std::string ultimo = common::format_time(common::local_now(), "%d/%m %H:%M");
        mudar_estado([&](Estado& e) {
            e.erro.reset();
            e.ultimo = ultimo;
        });
    }
    _publicar_avisos(s);
    mudar_estado([](Estado& e) { e.rodando_agora = false; });
    if (s.ops._refresh_icon) s.ops._refresh_icon();
}

void _loop(const Shell& s) {
    while (!common::parada_pedida()) {
        if (!estado().paused) _rodar(s, false);
        if (common::pausa_ou_parada(config::intervalo_de(s.agent()))) return;
    }
}

}  // namespace tervane::agent
