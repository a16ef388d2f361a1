#include "agent/ciclo.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "agent/agent_fixture.h"
#include "agent/estado.h"
#include "common/parada.h"
#include "erp/db.h"

namespace fs = std::filesystem;
using namespace tervane;
using tervane::testing::AgenteTeste;
using tervane::testing::ler;
using tervane::testing::quando;

namespace {

struct Ciclo : AgenteTeste {
    fs::path marcador() const { return s.DATA / "lembretes_last.txt"; }
    std::optional<std::string> ler_marcador() const {
        if (!fs::exists(marcador())) return std::nullopt;
        return ler(marcador());
    }
};

const std::string PROCESSAR_A = "processar A dry=false force=true todos=false notif=false";
const std::string PROCESSAR_B = "processar B dry=false force=true todos=false notif=false";

}  // namespace

TEST_F(Ciclo, GateOpensOncePerWorkingDayWithinHours) {
    const struct {
        const char* nome;
        common::DateTime agora;
        std::optional<std::string> marcador_antes;
        bool roda;
        std::optional<std::string> marcador_depois;
    } casos[] = {
        {"friday 17:59", quando(2025, 3, 7, 17, 59), std::nullopt, true, "2025-03-07"},
        {"friday 18:00", quando(2025, 3, 7, 18, 0), std::nullopt, false, std::nullopt},
        {"saturday 10:00", quando(2025, 3, 8, 10, 0), std::nullopt, false, std::nullopt},
        {"sunday 12:00", quando(2025, 3, 9, 12, 0), "2025-03-07", false, "2025-03-07"},
        {"monday 08:59", quando(2025, 3, 10, 8, 59), "2025-03-07", false, "2025-03-07"},
        {"monday 09:00, yesterday's marker", quando(2025, 3, 10, 9, 0), "2025-03-09", true,
         "2025-03-10"},
        {"already ran today", quando(2025, 3, 10, 11, 0), " 2025-03-10\r\n", false,
         " 2025-03-10\r\n"},
        {"marker of another text", quando(2025, 3, 10, 11, 0), "ontem", true, "2025-03-10"},
    };
    dois_clientes();
    for (const auto& c : casos) {
        chamadas.clear();
        fs::remove(marcador());
        fs::remove(s.DATA / "lembretes_feitos.json");
        if (c.marcador_antes) t.escrever(marcador().lexically_relative(t.dir), *c.marcador_antes);
        agora(c.agora);
        agent::_lembretes_se_devido(s, false);
        EXPECT_EQ(chamadas,
                  (c.roda ? std::vector{PROCESSAR_A, PROCESSAR_B} : std::vector<std::string>{}))
            << c.nome;
        EXPECT_EQ(ler_marcador(), c.marcador_depois) << c.nome;
    }
}

// The machine's clock corrected while the service runs: set back an hour after the day's run,
// the day is not run again, also for a client that did finish and one that did not; set a day
// forward, that day runs once.
TEST_F(Ciclo, GateAcrossClockStepsNeitherRepeatsNorSkipsADay) {
    dois_clientes();
    desfechos["B"] = {false, "outra execucao esta trabalhando nesta base agora"};
    const struct {
        const char* nome;
        common::DateTime agora;
        bool b_livre;
        std::vector<std::string> chamadas;
        std::optional<std::string> marcador;
    } passes[] = {
        {"monday 10:00",
         quando(2025, 3, 10, 10, 0),
         false,
         {PROCESSAR_A, PROCESSAR_B},
         std::nullopt},
        {"an hour back, B still busy",
         quando(2025, 3, 10, 9, 0, 30),
         false,
         {PROCESSAR_B},
         std::nullopt},
        {"B done", quando(2025, 3, 10, 9, 5), true, {PROCESSAR_B}, "2025-03-10"},
        {"another hour back", quando(2025, 3, 10, 9, 0), true, {}, "2025-03-10"},
        {"back at the first run's time", quando(2025, 3, 10, 10, 0), true, {}, "2025-03-10"},
        {"a day forward",
         quando(2025, 3, 11, 10, 1),
         true,
         {PROCESSAR_A, PROCESSAR_B},
         "2025-03-11"},
        {"the next cycle", quando(2025, 3, 11, 10, 1, 2), true, {}, "2025-03-11"},
        {"then an hour back", quando(2025, 3, 11, 9, 1, 3), true, {}, "2025-03-11"},
        {"wednesday", quando(2025, 3, 12, 9, 0), true, {PROCESSAR_A, PROCESSAR_B}, "2025-03-12"},
    };
    for (const auto& p : passes) {
        if (p.b_livre) desfechos.erase("B");
        chamadas.clear();
        agora(p.agora);
        agent::_lembretes_se_devido(s, false);
        EXPECT_EQ(chamadas, p.chamadas) << p.nome;
        EXPECT_EQ(ler_marcador(), p.marcador) << p.nome;
    }
}

TEST_F(Ciclo, NoRemindersOnABankHolidayNationalOrTheClientsOwn) {
    dois_clientes();
    // Tiradentes on a Wednesday: said once, the day closed, no client run.
    agora(quando(2027, 4, 21, 10, 0));
    agent::_lembretes_se_devido(s, false);
    agent::_lembretes_se_devido(s, false);
    EXPECT_TRUE(chamadas.empty());
    EXPECT_EQ(registros(), std::vector<std::string>{"2027-04-21 10:00:00 [lembretes] feriado "
                                                    "bancario (Tiradentes): lembretes no proximo "
                                                    "dia util"});
    EXPECT_EQ(ler_marcador(), "2027-04-21");

    // A's own holiday: A is done for the day without a run, B runs.
    clientes[0]["lembretes"] = {{"feriados", {"2027-04-23"}}};
    agora(quando(2027, 4, 23, 10, 0));
    agent::_lembretes_se_devido(s, false);
    EXPECT_EQ(chamadas, std::vector{PROCESSAR_B});
    EXPECT_EQ(registros().back(),
              "2027-04-23 10:00:00 [lembretes][A] feriado bancario (feriado "
              "local): lembretes no proximo dia util");
    EXPECT_EQ(ler_marcador(), "2027-04-23");
    // Its next day is an ordinary one.
    chamadas.clear();
    agora(quando(2027, 4, 26, 10, 0));
    agent::_lembretes_se_devido(s, false);
    EXPECT_EQ(chamadas, (std::vector{PROCESSAR_A, PROCESSAR_B}));

    // A date that is no day fails that client alone, with its key.
    clientes[0]["lembretes"] = {{"feriados", {"2027-02-30"}}};
    chamadas.clear();
    agora(quando(2027, 4, 27, 10, 0));
    const auto falhas = agent::_lembretes_se_devido(s, false);
    ASSERT_EQ(falhas.size(), 1u);
    EXPECT_NE(falhas[0].find("\"lembretes.feriados\""), std::string::npos) << falhas[0];
    EXPECT_EQ(chamadas, std::vector{PROCESSAR_B});
}

TEST_F(Ciclo, DryGateIgnoresMarkerAndHoursAndLeavesTheMarker) {
    dois_clientes();
    t.escrever(marcador().lexically_relative(t.dir), "2025-03-09");
    agora(quando(2025, 3, 9, 23, 0));  // Sunday, already marked
    agent::_lembretes_se_devido(s, true);
    EXPECT_EQ(chamadas, (std::vector<std::string>{
                            "processar A dry=true force=true todos=false notif=false",
                            "processar B dry=true force=true todos=false notif=false"}));
    EXPECT_EQ(ler_marcador(), "2025-03-09");

    // A whole dry cycle makes the same pass.
    chamadas.clear();
    agent::_rodar(s, true);
    EXPECT_EQ(chamadas.size(), 6u);
    EXPECT_EQ(chamadas.back(), "processar B dry=true force=true todos=false notif=false");
    EXPECT_EQ(ler_marcador(), "2025-03-09");
}

TEST_F(Ciclo, OneClientsReminderFailureIsLoggedAndTheGateGoesOn) {
    dois_clientes();
    const std::string longa = "[" + std::string(299, 'x');
    auto processar = s.ops.processar;
    bool falha = true;
    s.ops.processar = [&](const config::Cliente& c, bool dry, bool f, bool todos, bool n) {
        const auto d = processar(c, dry, f, todos, n);
        if (falha && agent::_nome(c) == "A") throw agent::ErroConfigFatal(longa);
        return d;
    };
    agora(quando(2025, 3, 7, 10, 0));
    EXPECT_EQ(agent::_lembretes_se_devido(s, false),
              std::vector<std::string>{"[lembretes][A] " + longa.substr(0, 200)});
    EXPECT_EQ(chamadas, (std::vector{PROCESSAR_A, PROCESSAR_B}));
    EXPECT_EQ(registros(), std::vector<std::string>{"2025-03-07 10:00:00 [lembretes][A] " +
                                                    longa.substr(0, 200)});
    // A did not reach its end: no day's marker, and the next pass tries A alone until it does.
    EXPECT_EQ(ler_marcador(), std::nullopt);
    chamadas.clear();
    agora(quando(2025, 3, 7, 10, 5));
    agent::_lembretes_se_devido(s, false);
    EXPECT_EQ(chamadas, std::vector{PROCESSAR_A});
    EXPECT_EQ(ler_marcador(), std::nullopt);
    falha = false;
    chamadas.clear();
    agent::_lembretes_se_devido(s, false);
    EXPECT_EQ(chamadas, std::vector{PROCESSAR_A});
    EXPECT_EQ(ler_marcador(), "2025-03-07");
    chamadas.clear();
    agent::_lembretes_se_devido(s, false);
    EXPECT_TRUE(chamadas.empty());
}

TEST_F(Ciclo, ClientSkippedOnABusyBaseIsTriedAgainWithinTheHours) {
    dois_clientes();
    const auto processar_padrao = s.ops.processar;
    desfechos["B"] = {false, "outra execucao esta trabalhando nesta base agora"};
    agora(quando(2025, 3, 7, 9, 0));
    EXPECT_TRUE(agent::_lembretes_se_devido(s, false).empty());
    EXPECT_EQ(chamadas, (std::vector{PROCESSAR_A, PROCESSAR_B}));
    EXPECT_EQ(ler_marcador(), std::nullopt);

    const struct {
        const char* nome;
        common::DateTime agora;
        bool livre;
        std::vector<std::string> chamadas;
        std::optional<std::string> marcador;
    } passes[] = {
        {"still busy", quando(2025, 3, 7, 9, 5), false, {PROCESSAR_B}, std::nullopt},
        {"after hours", quando(2025, 3, 7, 18, 0), true, {}, std::nullopt},
        {"free again", quando(2025, 3, 7, 17, 59), true, {PROCESSAR_B}, "2025-03-07"},
        {"nothing left", quando(2025, 3, 7, 17, 59), true, {}, "2025-03-07"},
        {"next day, everyone",
         quando(2025, 3, 10, 9, 0),
         true,
         {PROCESSAR_A, PROCESSAR_B},
         "2025-03-10"},
    };
    for (const auto& p : passes) {
        if (p.livre) desfechos.erase("B");
        chamadas.clear();
        agora(p.agora);
        agent::_lembretes_se_devido(s, false);
        EXPECT_EQ(chamadas, p.chamadas) << p.nome;
        EXPECT_EQ(ler_marcador(), p.marcador) << p.nome;
    }

    // Two entries of one name: the one done does not stand for the other.
    clientes.push_back(config::Cliente{{"nome", "B"}});
    int vez = 0;
    s.ops.processar = [&](const config::Cliente& c, bool, bool, bool, bool) {
        anotar("processar " + agent::_nome(c));
        return agent::Desfecho{agent::_nome(c) != "B" || vez++ != 1, ""};
    };
    agora(quando(2025, 3, 12, 10, 0));
    chamadas.clear();
    agent::_lembretes_se_devido(s, false);
    agent::_lembretes_se_devido(s, false);
    EXPECT_EQ(chamadas, (std::vector<std::string>{"processar A", "processar B", "processar B",
                                                  "processar B"}));
    EXPECT_EQ(ler_marcador(), "2025-03-12");
    clientes.pop_back();
    s.ops.processar = processar_padrao;

    // A damaged list of the clients done today loses nobody's day: they all run again.
    desfechos["A"] = {false, "ocupada"};
    agora(quando(2025, 3, 13, 9, 0));
    agent::_lembretes_se_devido(s, false);
    t.escrever("data/lembretes_feitos.json", "{\"dia\": ");
    chamadas.clear();
    agent::_lembretes_se_devido(s, false);
    EXPECT_EQ(chamadas, (std::vector{PROCESSAR_A, PROCESSAR_B}));
}

TEST_F(Ciclo, CompletedCycleCallsEveryClientThenTheGate) {
    dois_clientes();
    s.set_agent(config::AgentCfg{{"intervalo", 60}, {"dias", 3}, {"dias_max", 90}});
    int refrescos = 0;
    s.ops._refresh_icon = [&] { ++refrescos; };
    auto emitir = s.ops.cmd_emitir;
    s.ops.cmd_emitir = [&](const config::Cliente& c, bool dry) {
        EXPECT_TRUE(agent::estado().rodando_agora);
        common::say("   [EMITIR][" + agent::_nome(c) + "] 1 pendente  \n");
        emitir(c, dry);
    };
    agora(quando(2025, 3, 7, 10, 0));
    agent::_rodar(s, false);
    EXPECT_EQ(chamadas, (std::vector<std::string>{
                            "emitir A dry=false", "conciliar A dry=false dias=3 dias_max=90",
                            "emitir B dry=false", "conciliar B dry=false dias=3 dias_max=90",
                            PROCESSAR_A, PROCESSAR_B}));
    const auto e = agent::estado();
    EXPECT_FALSE(e.erro);
    EXPECT_EQ(e.ultimo, "07/03 10:00");
    EXPECT_FALSE(e.rodando_agora);
    EXPECT_EQ(refrescos, 1);
    EXPECT_EQ(registros(),
              (std::vector<std::string>{"2025-03-07 10:00:00    [EMITIR][A] 1 pendente",
                                        "2025-03-07 10:00:00    [EMITIR][B] 1 pendente"}));
    EXPECT_EQ(ler_marcador(), "2025-03-07");
}

TEST_F(Ciclo, OwnersNoticesComeAfterEveryClientAndTheGateADryCycleLogsTheSummaries) {
    dois_clientes();
    s.set_agent(config::AgentCfg{{"intervalo", 60}});
    s.ops.depois_do_ciclo = [&](const std::vector<config::Cliente>& cs, int intervalo) {
        chamadas.push_back(fmt::format("avisos {} intervalo={}", cs.size(), intervalo));
    };
    s.ops.resumos_agora = [](const std::vector<config::Cliente>& cs) {
        return fmt::format("===== resumo: {} =====\nnada hoje\n", agent::_nome(cs.at(0)));
    };
    agora(quando(2025, 3, 7, 10, 0));
    agent::_rodar(s, false);
    ASSERT_EQ(chamadas.size(), 7u);
    EXPECT_EQ(chamadas[4], PROCESSAR_A);
    EXPECT_EQ(chamadas.back(), "avisos 2 intervalo=60");
    EXPECT_TRUE(registros().empty());

    chamadas.clear();
    agent::_rodar(s, true);  // sends nothing, says what would go
    EXPECT_EQ(std::count(chamadas.begin(), chamadas.end(), "avisos 2 intervalo=60"), 0);
    EXPECT_EQ(registros(), (std::vector<std::string>{"2025-03-07 10:00:00 ===== resumo: A =====",
                                                     "2025-03-07 10:00:00 nada hoje"}));
}

TEST_F(Ciclo, FailedClientIsItsOwnAndKeepsUltimo) {
    agora(quando(2025, 3, 7, 8, 30));
    EXPECT_EQ(agent::_rodar(s, false), std::nullopt);  // an empty list completes, unconfigured
    EXPECT_FALSE(agent::estado().erro);
    EXPECT_TRUE(agent::estado().sem_clientes);
    EXPECT_EQ(agent::estado().ultimo, "07/03 08:30");

    dois_clientes();
    const std::string longa = "conexao recusada " + std::string(283, 'y');
    ASSERT_EQ(longa.size(), 300u);
    s.ops.cmd_emitir = [&](const config::Cliente& c, bool dry) {
        anotar(fmt::format("emitir {} dry={}", agent::_nome(c), dry));
        if (agent::_nome(c) == "A") throw std::runtime_error(longa);
    };
    chamadas.clear();
    agora(quando(2025, 3, 7, 10, 0));
    EXPECT_EQ(agent::_rodar(s, false), ("[A] " + longa).substr(0, 200));
    EXPECT_EQ(chamadas,
              (std::vector<std::string>{"emitir A dry=false", "emitir B dry=false",
                                        "conciliar B dry=false dias=7", PROCESSAR_A, PROCESSAR_B}));
    const auto e = agent::estado();
    EXPECT_FALSE(e.sem_clientes);
    EXPECT_EQ(e.erro, ("[A] " + longa).substr(0, 200));
    EXPECT_EQ(e.ultimo, "07/03 08:30");
    EXPECT_FALSE(e.rodando_agora);
    EXPECT_EQ(registros(), std::vector<std::string>{"2025-03-07 10:00:00 [ERRO][A] " + longa});
    EXPECT_EQ(ler_marcador(), "2025-03-07");

    // Two clients at fault, one in billing and one in its reminders: both named.
    s.ops.cmd_emitir = [&](const config::Cliente& c, bool) {
        if (agent::_nome(c) == "A") throw std::runtime_error("banco fora");
    };
    s.ops.processar = [&](const config::Cliente& c, bool, bool, bool, bool) -> agent::Desfecho {
        if (agent::_nome(c) == "B") throw std::runtime_error("token ilegivel");
        return {true, ""};
    };
    agora(quando(2025, 3, 10, 10, 0));
    agent::_rodar(s, false);
    EXPECT_EQ(agent::estado().erro, "[A] banco fora | [lembretes][B] token ilegivel");
    EXPECT_EQ(agent::estado().ultimo, "07/03 08:30");

    // Standard output is back once the cycle ends.
    std::vector<std::string> fora;
    common::set_output_sink([&](std::string_view l) { fora.emplace_back(l); });
    common::say("depois");
    EXPECT_EQ(fora, std::vector<std::string>{"depois"});
}

TEST_F(Ciclo, ClientListFailureIsTheCyclesError) {
    s.ops.carregar_clientes = []() -> std::vector<config::Cliente> {
        throw std::runtime_error("clientes.json: parse error at line 1");
    };
    agent::_rodar(s, true);
    EXPECT_EQ(agent::estado().erro, "clientes.json: parse error at line 1");
    EXPECT_EQ(registros(), std::vector<std::string>{
                               "2025-03-07 14:05:09 [ERRO] clientes.json: parse error at line 1"});
}

// The status shows the ERP client's failure as one short line; the log keeps its own text.
TEST_F(Ciclo, ErpFailureShowsItsShortLineAndLogsTheWholeText) {
    dois_clientes();
    s.ops.cmd_emitir = [](const config::Cliente&, bool) {
        throw erp::ErroConexao("ERP não responde (10.0.0.9:3050)",
                               "Unable to complete network request to host \"10.0.0.9\".\n"
                               "-Failed to establish a connection.");
    };
    // Each client's fault under its name.
    const std::string curtas =
        "[A] ERP não responde (10.0.0.9:3050) | [B] ERP não responde (10.0.0.9:3050)";
    EXPECT_EQ(agent::_rodar(s, true), curtas);
    EXPECT_EQ(agent::estado().erro, curtas);
    std::vector<std::string> esperados;
    for (const char* nome : {"A", "B"}) {
        esperados.push_back(
            fmt::format("2025-03-07 14:05:09 [ERRO][{}] ERP não responde "
                        "(10.0.0.9:3050) — Unable to complete network request to "
                        "host \"10.0.0.9\".",
                        nome));
        esperados.push_back("-Failed to establish a connection.");
    }
    EXPECT_EQ(registros(), esperados);
    // Any other failure over several lines: one line in the status.
    s.ops.cmd_emitir = [](const config::Cliente&, bool) {
        throw std::runtime_error("primeira\nsegunda");
    };
    EXPECT_EQ(agent::_rodar(s, true), "[A] primeira segunda | [B] primeira segunda");
}

TEST_F(Ciclo, DryCycleWithoutClientsSaysSo) {
    s.ops.carregar_clientes = [] { return std::vector<config::Cliente>{}; };
    EXPECT_EQ(agent::_rodar(s, true), std::nullopt);
    EXPECT_TRUE(agent::estado().sem_clientes);
    EXPECT_EQ(registros(), std::vector<std::string>{
                               "2025-03-07 14:05:09 Nenhum cliente configurado (clientes.json)."});
}

TEST_F(Ciclo, OneCycleAtATime) {
    dois_clientes();
    std::atomic<int> dentro{0}, maximo{0};
    s.ops.cmd_emitir = [&](const config::Cliente&, bool) {
        const int n = ++dentro;
        int m = maximo.load();
        while (n > m && !maximo.compare_exchange_weak(m, n)) {
        }
        for (int i = 0; i < 50; ++i) std::this_thread::yield();
        --dentro;
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int k = 0; k < 20; ++k) agent::_rodar(s, true);
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(maximo.load(), 1);
}

TEST_F(Ciclo, LoopWaitsIntervaloReadEachTurnAndSkipsWhilePaused) {
    s.set_agent(config::AgentCfg{{"intervalo", 60}});
    int ciclos = 0;
    s.ops._refresh_icon = [&] { ++ciclos; };
    std::vector<double> esperas;
    struct Fim {};
    common::set_sleeper([&](double seg) {
        esperas.push_back(seg);
        switch (esperas.size()) {
            case 1:  // pause and shorten the interval, as the tray would
                agent::mudar_estado([](agent::Estado& e) { e.paused = true; });
                s.set_agent(config::AgentCfg{{"intervalo", 5}});
                break;
            case 2:
                agent::mudar_estado([](agent::Estado& e) { e.paused = false; });
                s.set_agent(config::AgentCfg{{"intervalo", "dez"}});
                break;
            default:
                throw Fim{};
        }
    });
    EXPECT_THROW(agent::_loop(s), Fim);
    EXPECT_EQ(esperas, (std::vector<double>{60, 5, 300}));
    EXPECT_EQ(ciclos, 2);
}

TEST_F(Ciclo, CertificateWarningsOfACycleReachTheStateAndThePanelsFile) {
    std::vector<std::string> avisos = {"certificado da conta 0001 vence em 10 dias (04/01/2027)",
                                       "certificado da conta 0002 vence em 3 dias (28/12/2026)"};
    int inicios = 0;
    s.ops.novo_ciclo_certificados = [&] { ++inicios; };
    s.ops.avisos_certificado = [&] { return avisos; };
    dois_clientes();
    agent::_rodar(s, false);
    EXPECT_EQ(inicios, 1);
    EXPECT_EQ(agent::estado().avisos, avisos);
    const fs::path arquivo = s.DATA / agent::AVISOS_FILE;
    EXPECT_EQ(ler(arquivo), avisos[0] + "\n" + avisos[1]);
    // A renewed certificate: the next cycle clears both.
    avisos.clear();
    agent::_rodar(s, false);
    EXPECT_TRUE(agent::estado().avisos.empty());
    EXPECT_FALSE(fs::exists(arquivo));
}

// The service manager's stop: asked for during client A's issue run, the cycle ends with A
// (its reconciliation still runs; the billing loops stop before their next boleto), B and the
// reminder gate wait for the next start, and the loop ends without its pause. Each test runs
// in a process of its own, so the stop does not reach the others.
TEST_F(Ciclo, StopEndsTheCycleAfterTheCurrentClientAndTheLoopAtOnce) {
    dois_clientes();
    agora(quando(2025, 3, 7, 10, 0));  // gate open
    s.ops.cmd_emitir = [this](const config::Cliente& c, bool) {
        anotar("emitir " + agent::_nome(c));
        common::pedir_parada();
    };
    common::aceitar_parada();
    agent::_loop(s);  // returns: a hang here is the failure
    EXPECT_EQ(chamadas, (std::vector<std::string>{"emitir A", "conciliar A dry=false dias=7"}));
    EXPECT_FALSE(fs::exists(marcador()));
    EXPECT_FALSE(agent::estado().rodando_agora);
}

TEST_F(Ciclo, StopCutsTheLoopsPauseShort) {
    s.set_agent(config::AgentCfg{{"intervalo", 3600}});
    common::aceitar_parada();
    std::thread parar([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        common::pedir_parada();
    });
    const auto t0 = std::chrono::steady_clock::now();
    agent::_loop(s);
    parar.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
    EXPECT_EQ(chamadas.size(), 0u);  // no client: one empty cycle, then the pause
}
