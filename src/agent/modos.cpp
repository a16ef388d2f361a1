#include "agent/modos.h"

#include <fmt/format.h>

#include <algorithm>
#include <boost/core/demangle.hpp>
#include <cstdio>
#include <typeinfo>

#include "agent/ciclo.h"
#include "agent/config/ajustes.h"
#include "agent/config/confianca.h"
#include "agent/config/paths.h"
#include "agent/estado.h"
#include "agent/grafico.h"
#include "agent/log.h"
#include "common/clock.h"
#include "common/files.h"
#include "common/output.h"
#include "common/unicode.h"
#include "erp/db.h"
#include "platform/console.h"
#include "platform/saida_padrao.h"
#include "platform/servico.h"

namespace tervane::agent {
namespace {

constexpr size_t CONCILIAR_MAX = 150;
constexpr const char* OBS_SMOKE = "PDF, QR-code e imagem carregam no executavel empacotado";

struct Flag {
    const char* nome;
    Modo modo;
};

// In the order they are tested.
constexpr Flag FLAGS[] = {
    {"--painel", Modo::painel},           {"--config", Modo::config},
    {"--lembretes-smoke", Modo::smoke},   {"--lembretes", Modo::lembretes},
    {"--lembretes-dry", Modo::lembretes}, {"--resumo-dry", Modo::resumo},
    {"--service", Modo::service},
};

// A line to the console; a graphical start has none, and then it goes nowhere (fmt::print
// would throw).
void linha(std::FILE* f, std::string_view msg) {
    std::fputs((std::string(msg) + "\n").c_str(), f);
    std::fflush(f);
}

void erro_padrao(std::string_view msg) {
    linha(stderr, msg);
}

// A real run's outcome, every client's skips and failures included, where the panel that
// started it looks for it; the per-client summaries are overwritten by it.
void deixar_desfecho(const Shell& s, const std::vector<std::string>& linhas) {
    std::string texto = common::format_time(common::local_now(), "%d/%m %H:%M") + " | ";
    for (size_t i = 0; i < linhas.size(); ++i) texto += (i ? "\n" : "") + linhas[i];
    try {
        common::write_file(s.DATA / "lembretes_resumo.txt", texto);
    } catch (const std::exception&) {
        // The panel shows the previous summary.
    }
}

// Its console output (servico_saida.log beside the log under the service manager) says that
// it started and stopped and how each cycle ended; that file is rotated like the log.
int servico(Shell& s) {
    const fs::path saida = s.DATA / "servico_saida.log";
    const auto linha_servico = [saida](std::string_view msg) {
        platform::rodar_saida_padrao(saida, LOG_ROTACAO);
        linha(stdout, msg);
    };
    s.ops._refresh_icon = [linha_servico] {
        const Estado e = estado();
        linha_servico(fmt::format("{} {}",
                                  common::format_time(common::local_now(), "%Y-%m-%d %H:%M:%S"),
                                  e.erro ? "[ERRO] " + *e.erro : "ciclo concluido"));
    };
    return platform::executar_servico(
        [&s, linha_servico] {
            const std::string inicio =
                fmt::format("Tervane Agent SERVICE (headless). exe={} data={} fbclient={}",
                            _texto(s.BASE), _texto(s.DATA), _texto(s.FBCLIENT));
            log_info(inicio);
            linha_servico(inicio);
            // What the settings read at start may not give; the cycles say it again where it
            // stops them, and the panel shows it.
            for (const auto& r : config::recusas()) {
                log_info(r);
                linha_servico(r);
            }
            _loop(s);
            log_info("Tervane Agent SERVICE parado.");
            linha_servico("Tervane Agent SERVICE parado.");
            return 0;
        },
        saida);
}

bool grafico(Modo m) {
    return m == Modo::painel || m == Modo::config || m == Modo::tray;
}

}  // namespace

Escolha escolher_modo(const std::vector<std::string>& args) {
    const auto tem = [&](std::string_view f) {
        return std::find(args.begin(), args.end(), f) != args.end();
    };
    Escolha e;
    e.dry = tem("--lembretes-dry");
    e.todos = tem("--todos");
    for (const auto& f : FLAGS) {
        if (tem(f.nome)) {
            e.modo = f.modo;
            break;
        }
    }
    return e;
}

int _lembretes_avulso(const Shell& s, bool dry, bool todos) {
    std::vector<std::string> desfechos;
    const auto falhou = [&](const std::string& msg) {
        erro_padrao(msg);
        if (!dry) deixar_desfecho(s, {"lembretes: " + msg});
        return 1;
    };
    std::vector<Cliente> clientes;
    try {
        clientes = s.ops.carregar_clientes();
    } catch (const std::exception& e) {
        return falhou(e.what());
    }
    if (clientes.empty()) return falhou(config::sem_clientes());
    const int dias = config::dias_de(s.agent()), dias_max = config::dias_max_de(s.agent());
    try {
        for (const auto& cli : clientes) {
            if (!dry) {
                // Boletos paid in the meantime get no reminder.
                try {
                    s.ops.cmd_conciliar(cli, false, dias, dias_max);
                } catch (const ErroConfigFatal&) {
                    throw;
                } catch (const std::exception& e) {
                    common::say(fmt::format("[conciliar][{}] {}", _nome(cli),
                                            common::prefix(e.what(), CONCILIAR_MAX)));
                }
            }
            try {
                const Desfecho d = s.ops.processar(cli, dry, true, todos, !dry);
                desfechos.push_back(fmt::format("{}: {}", _nome(cli), d.texto));
            } catch (const ErroConfigFatal&) {
                throw;
            } catch (const std::exception& e) {
                common::say(fmt::format("[lembretes][{}] {}", _nome(cli), e.what()));
                desfechos.push_back(fmt::format("{}: falhou: {}", _nome(cli),
                                                common::prefix(e.what(), CONCILIAR_MAX)));
            }
        }
    } catch (const ErroConfigFatal& e) {
        return falhou(e.what());
    }
    if (!dry) deixar_desfecho(s, desfechos);
    return 0;
}

int _resumo_dry(const Shell& s) {
    std::vector<Cliente> clientes;
    try {
        clientes = s.ops.carregar_clientes();
    } catch (const std::exception& e) {
        erro_padrao(e.what());
        return 1;
    }
    if (clientes.empty()) {
        erro_padrao(config::sem_clientes());
        return 1;
    }
    std::fputs(s.ops.resumos_agora ? s.ops.resumos_agora(clientes).c_str() : "", stdout);
    std::fflush(stdout);
    return 0;
}

int _smoke(const Shell& s) {
    const fs::path pdf = s.DATA / "_smoke.pdf";
    std::string etapa = "gera_pdf";
    std::string texto;
    try {
        s.ops.gera_pdf(smoke_candidato(), pdf);
        etapa = "tamanho do PDF";
        const auto tamanho = fs::file_size(pdf);
        std::error_code ec;
        fs::remove(pdf, ec);
        texto = fmt::format("OK: gera_pdf={} bytes -> {}\n", tamanho, OBS_SMOKE);
    } catch (const std::exception& e) {
        texto = fmt::format("FAIL: {}: {}\n  em {} ({})\n", boost::core::demangle(typeid(e).name()),
                            e.what(), etapa, _texto(pdf));
    }
    try {
        common::write_file(s.DATA / "lembretes_smoke.txt", texto);
    } catch (const std::exception& e) {
        erro_padrao(fmt::format("{}\n{}", e.what(), texto));
        return 1;
    }
    return 0;
}

int main_agente(const std::vector<std::string>& args, Operacoes ops) {
    const Escolha escolha = escolher_modo(args);
    if (!grafico(escolha.modo)) platform::usar_console_do_pai();
    Shell s;
    s.ops = std::move(ops);
    // The service runs with more rights than the accounts that may change its files.
    config::exigir_direitos(escolha.modo == Modo::service);
    try {
        s.BASE = config::base_dir();
        s.DATA = config::data_dir();
        config::carregar_ajustes(s.DATA);
    } catch (const std::exception& e) {
        erro_padrao(e.what());
        return 1;
    }
    s.AGENT_CFG = s.DATA / "agent.json";
    s.LOG_FILE = s.DATA / "tervane_agent.log";
    s.set_agent(config::_load_agent_cfg(s.AGENT_CFG));
    s.FBCLIENT = config::fbclient_do_processo(s.agent());
    erp::set_fbclient(s.FBCLIENT);
    if (const auto r = config::recusa(s.AGENT_CFG)) erp::recusar_fbclient(*r);
    _setup_log(s.DATA);

    switch (escolha.modo) {
        case Modo::painel:
            return _modo_grafico(escolha.modo, s);
        case Modo::config:
            return _modo_grafico(escolha.modo, s);
        case Modo::smoke:
            return _smoke(s);
        case Modo::lembretes:
            return _lembretes_avulso(s, escolha.dry, escolha.todos);
        case Modo::resumo:
            return _resumo_dry(s);
        case Modo::service:
            return servico(s);
        case Modo::tray:
            log_info(fmt::format("Tervane Agent iniciado. exe={} data={} fbclient={}",
                                 _texto(s.BASE), _texto(s.DATA), _texto(s.FBCLIENT)));
            return _modo_grafico(escolha.modo, s);
    }
    return 0;
}

}  // namespace tervane::agent
