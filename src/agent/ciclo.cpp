#include "agent/ciclo.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "agent/config/confianca.h"
#include "agent/estado.h"
#include "agent/log.h"
#include "billing/fatos_conta.h"
#include "common/calendario.h"
#include "common/clock.h"
#include "common/fatos.h"
#include "common/files.h"
#include "common/json_text.h"
#include "common/output.h"
#include "common/parada.h"
#include "common/unicode.h"
#include "erp/db.h"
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

// The gate's line on a bank holiday, national or the client's own: no reminders that day.
std::string linha_feriado(std::string_view tag, std::string_view feriado) {
    return fmt::format("{} feriado bancario ({}): lembretes no proximo dia util", tag, feriado);
}

// A new installation has neither file yet: that is the common case, not an error to throw.
std::string ler_marcador(const fs::path& arquivo) {
    std::error_code ec;
    if (!fs::exists(arquivo, ec)) return "";
    try {
        return common::strip(common::read_text(arquivo));
    } catch (const std::exception&) {
        return "";  // missing or unreadable: not run today
    }
}

// Today's clients whose reminder runs reached their end: {"dia": "YYYY-MM-DD", "clientes":
// [nome]}. Another day's list, a missing or unreadable file: none yet.
common::Json ler_feitos(const fs::path& arquivo, const std::string& hoje) {
    std::error_code ec;
    if (!fs::exists(arquivo, ec)) return common::Json::array();
    try {
        const common::Json doc = common::read_json_file(arquivo);
        if (doc.is_object() && doc.value("dia", common::Json()) == hoje) {
            common::Json out = common::Json::array();
            for (const auto& n : doc.value("clientes", common::Json::array())) {
                if (n.is_string()) out.push_back(n);
            }
            return out;
        }
    } catch (const std::exception&) {
        // none yet
    }
    return common::Json::array();
}

// A reminder run that fails is a problem of its client until one goes through.
void relatar_lembretes(const std::string& nome, const std::optional<std::string>& falha) {
    common::ocorreu(common::problema(nome, "lembretes", "lembretes de cobrança", falha,
                                     "Veja o log do agente e confira o email.env e as "
                                     "configurações de e-mail e WhatsApp do cliente."));
}

}  // namespace

std::optional<std::string> _faturar(const Shell& s, const Cliente& cli, bool dry, int dias,
                                    int dias_max) {
    try {
        s.ops.cmd_emitir(cli, dry);
        s.ops.cmd_conciliar(cli, dry, dias, dias_max);
        billing::relatar_faturamento(cli, nullptr, dry);
    } catch (const std::exception& e) {
        billing::relatar_faturamento(cli, &e, dry);
        // The whole text in the log, the short line for the status.
        log_info(fmt::format("[ERRO][{}] {}", _nome(cli), e.what()));
        return _erro_curto(e);
    }
    return std::nullopt;
}

void _publicar_avisos(const Shell& s) {
    auto avisos =
        s.ops.avisos_certificado ? s.ops.avisos_certificado() : std::vector<std::string>{};
    // Settings the service refused to use: amber, with the line, as a certificate's warning.
    for (auto& r : config::recusas()) avisos.push_back(std::move(r));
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

std::vector<std::string> _lembretes_se_devido(const Shell& s, bool dry) {
    const common::DateTime agora = common::local_now();
    const std::string hoje = common::iso(agora.date);
    const fs::path marcador = s.DATA / "lembretes_last.txt";
    const fs::path feitos_arq = s.DATA / "lembretes_feitos.json";
    common::Json feitos = common::Json::array();
    if (!dry) {
        if (ler_marcador(marcador) == hoje) return {};
        if (const auto feriado = common::feriado(agora.date)) {
            // Said once: the marker closes the day.
            log_info(linha_feriado("[lembretes]", *feriado));
            try {
                common::write_file(marcador, hoje);
            } catch (const std::exception&) {
                // Said again at the next cycle.
            }
            return {};
        }
        if (!notify::em_horario(agora)) return {};
        feitos = ler_feitos(feitos_arq, hoje);
    }
    const auto feito = [&](const std::string& nome) {
        return std::find(feitos.begin(), feitos.end(), nome) != feitos.end();
    };
    std::vector<std::string> falhas;
    bool todos = true;
    std::map<std::string, int> vistos;
    for (const auto& cli : s.ops.carregar_clientes()) {
        const std::string nome = _nome(cli);
        // Two entries of one name are two clients all the same.
        const int n = ++vistos[nome];
        const std::string chave = n == 1 ? nome : fmt::format("{}#{}", nome, n);
        if (!dry && feito(chave)) continue;
        try {
            if (const auto local = common::feriado(agora.date, config::feriados_locais(cli));
                local && !dry) {
                log_info(linha_feriado(fmt::format("[lembretes][{}]", nome), *local));
                feitos.push_back(chave);
                continue;
            }
            // The gate has applied the business hours already.
            const bool concluido = s.ops.processar(cli, dry, true, false, false).concluido;
            if (!dry) relatar_lembretes(nome, std::nullopt);
            if (concluido) {
                feitos.push_back(chave);
                continue;
            }
        } catch (const std::exception& e) {
            const std::string curta = common::prefix(e.what(), ERRO_MAX);
            if (!dry) relatar_lembretes(nome, curta);
            falhas.push_back(fmt::format("[lembretes][{}] {}", nome, curta));
            log_info(falhas.back());
        }
        todos = false;
    }
    if (!dry) {
        try {
            // The clients first: a marker written alone would drop the others' day.
            common::write_file(
                feitos_arq,
                common::json_compact({{"dia", hoje}, {"clientes", feitos}}, common::Ascii::keep));
            if (todos) common::write_file(marcador, hoje);
        } catch (const std::exception&) {
            // Runs again at the next cycle within the hours.
        }
    }
    return falhas;
}

std::string _erro_curto(const std::exception& e) {
    const auto* erp = dynamic_cast<const erp::ErroConexao*>(&e);
    std::string t = erp ? erp->curta() : e.what();
    std::replace(t.begin(), t.end(), '\n', ' ');
    return common::prefix(t, ERRO_MAX);
}

std::optional<std::string> _rodar(const Shell& s, bool dry) {
    std::lock_guard ciclo(ciclo_mtx);
    mudar_estado([](Estado& e) { e.rodando_agora = true; });
    std::vector<std::string> falhas;
    if (s.ops.novo_ciclo_certificados) s.ops.novo_ciclo_certificados();
    try {
        const Captura captura;
        const int dias = config::dias_de(s.agent()), dias_max = config::dias_max_de(s.agent());
        const auto clientes = s.ops.carregar_clientes();
        mudar_estado([&](Estado& e) { e.sem_clientes = clientes.empty(); });
        // The loop's cycles say it by the icon; a test asked for says it in the log.
        if (clientes.empty() && dry) common::say("Nenhum cliente configurado (clientes.json).");
        for (const auto& cli : clientes) {
            if (common::parada_pedida()) break;
            if (const auto f = _faturar(s, cli, dry, dias, dias_max)) {
                falhas.push_back(fmt::format("[{}] {}", _nome(cli), *f));
            }
        }
        // Billing failures keep no client's reminders back.
        if (!common::parada_pedida()) {
            for (auto& f : _lembretes_se_devido(s, dry)) falhas.push_back(std::move(f));
        }
        // After every client's work: a slow channel of one delays no one's billing.
        if (!dry && !common::parada_pedida() && s.ops.depois_do_ciclo) {
            s.ops.depois_do_ciclo(clientes, config::intervalo_de(s.agent()));
        }
        // A test asked for says in the log what the owner's summaries would say now.
        if (dry && !clientes.empty() && s.ops.resumos_agora) {
            const std::string resumos = s.ops.resumos_agora(clientes);
            for (size_t ini = 0, fim; ini < resumos.size(); ini = fim + 1) {
                fim = std::min(resumos.find('\n', ini), resumos.size());
                common::say(std::string_view(resumos).substr(ini, fim - ini));
            }
        }
    } catch (const std::exception& e) {
        log_info(std::string("[ERRO] ") + e.what());
        falhas.push_back(_erro_curto(e));
    } catch (...) {
        falhas.emplace_back("falha desconhecida no ciclo");
        log_info("[ERRO] " + falhas.back());
    }
    std::optional<std::string> curta;
    if (!falhas.empty()) {
        std::string erro;
        for (const auto& f : falhas) erro += (erro.empty() ? "" : " | ") + f;
        curta = common::prefix(erro, ERRO_MAX);
        mudar_estado([&](Estado& e) { e.erro = curta; });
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
    return curta;
}

void _loop(const Shell& s) {
    while (!common::parada_pedida()) {
        if (!estado().paused) _rodar(s, false);
        if (common::pausa_ou_parada(config::intervalo_de(s.agent()))) return;
    }
}

}  // namespace tervane::agent
