#include "agent/modos.h"

#include <fstream>

#include "agent/agent_fixture.h"

namespace fs = std::filesystem;
using namespace tervane;
using tervane::testing::AgenteTeste;
using tervane::testing::ler;
using tervane::testing::quando;

TEST(Modos, FlagsInTheirOrder) {
    using agent::Modo;
    const struct {
        std::vector<std::string> args;
        Modo modo;
        bool dry, todos;
    } casos[] = {
        {{}, Modo::tray, false, false},
        {{"--todos"}, Modo::tray, false, true},
        {{"--service", "--painel"}, Modo::painel, false, false},
        {{"--service", "--config"}, Modo::config, false, false},
        {{"--lembretes", "--lembretes-smoke"}, Modo::smoke, false, false},
        {{"--lembretes", "--lembretes-dry"}, Modo::lembretes, true, false},
        {{"--todos", "--lembretes"}, Modo::lembretes, false, true},
        {{"--lembretes-dry", "--service"}, Modo::lembretes, true, false},
        {{"x", "--service", "-v"}, Modo::service, false, false},
        {{"--SERVICE", "service"}, Modo::tray, false, false},
    };
    for (const auto& c : casos) {
        const auto e = agent::escolher_modo(c.args);
        EXPECT_EQ(e.modo, c.modo) << fmt::format("{}", fmt::join(c.args, " "));
        EXPECT_EQ(e.dry, c.dry);
        EXPECT_EQ(e.todos, c.todos);
    }
}

namespace {

struct Avulso : AgenteTeste {
    std::vector<std::string> saida;
    void SetUp() override {
        AgenteTeste::SetUp();
        common::set_output_sink([this](std::string_view l) { saida.emplace_back(l); });
        s.set_agent(config::AgentCfg{{"dias", 5}, {"dias_max", 30}});
        dois_clientes();
    }
};

}  // namespace

TEST_F(Avulso, RealRunReconcilesEachClientFirst) {
    EXPECT_EQ(agent::_lembretes_avulso(s, false, true), 0);
    EXPECT_EQ(chamadas,
              (std::vector<std::string>{"conciliar A dry=false dias=5 dias_max=30",
                                        "processar A dry=false force=true todos=true notif=true",
                                        "conciliar B dry=false dias=5 dias_max=30",
                                        "processar B dry=false force=true todos=true notif=true"}));
    EXPECT_TRUE(registros().empty());  // this mode does not capture standard output
}

TEST_F(Avulso, DryRunOnlyReminds) {
    EXPECT_EQ(agent::_lembretes_avulso(s, true, false), 0);
    EXPECT_EQ(chamadas, (std::vector<std::string>{
                            "processar A dry=true force=true todos=false notif=false",
                            "processar B dry=true force=true todos=false notif=false"}));
    EXPECT_FALSE(fs::exists(s.DATA / "lembretes_resumo.txt"));
}

TEST_F(Avulso, ClientFailuresArePrintedAndTheRunGoesOn) {
    const std::string longa(300, 'z');
    s.ops.cmd_conciliar = [&](const config::Cliente& c, bool, int, int) {
        anotar("conciliar " + agent::_nome(c));
        throw std::runtime_error(longa);
    };
    s.ops.processar = [&](const config::Cliente& c, bool, bool, bool, bool) {
        anotar("processar " + agent::_nome(c));
        if (agent::_nome(c) == "A") throw std::runtime_error(longa);
        return agent::Desfecho{false, "outra execucao esta trabalhando nesta base agora"};
    };
    EXPECT_EQ(agent::_lembretes_avulso(s, false, false), 0);
    EXPECT_EQ(chamadas, (std::vector<std::string>{"conciliar A", "processar A", "conciliar B",
                                                  "processar B"}));
    EXPECT_EQ(saida, (std::vector<std::string>{"[conciliar][A] " + longa.substr(0, 150),
                                               "[lembretes][A] " + longa,
                                               "[conciliar][B] " + longa.substr(0, 150)}));
    // The panel that started the run hears every client's outcome, the skip included.
    EXPECT_EQ(ler(s.DATA / "lembretes_resumo.txt"),
              "07/03 14:05 | A: falhou: " + longa.substr(0, 150) +
                  "\nB: outra execucao esta trabalhando nesta base agora");
}

TEST_F(Avulso, FatalConfigurationErrorOrListFailureEndsWithStatus1) {
    s.ops.processar = [&](const config::Cliente& c, bool, bool, bool, bool) -> agent::Desfecho {
        anotar("processar " + agent::_nome(c));
        throw agent::ErroConfigFatal("email.env incompleto: falta SMTP_HOST");
    };
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(agent::_lembretes_avulso(s, true, false), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "email.env incompleto: falta SMTP_HOST\n");
    EXPECT_EQ(chamadas, std::vector<std::string>{"processar A"});
    EXPECT_TRUE(saida.empty());

    chamadas.clear();
    s.ops.carregar_clientes = []() -> std::vector<config::Cliente> {
        throw std::runtime_error("clientes.json: parse error");
    };
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(agent::_lembretes_avulso(s, false, false), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "clientes.json: parse error\n");
    EXPECT_TRUE(chamadas.empty());
    EXPECT_EQ(ler(s.DATA / "lembretes_resumo.txt"),
              "07/03 14:05 | lembretes: clientes.json: parse error");

    clientes.clear();
    s.ops.carregar_clientes = [this] { return clientes; };
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(agent::_lembretes_avulso(s, false, false), 1);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ler(s.DATA / "lembretes_resumo.txt"),
              "07/03 14:05 | lembretes: " + config::sem_clientes());
}

using Smoke = AgenteTeste;

TEST_F(Smoke, WritesTheSizeAndDeletesThePdf) {
    agora(quando(2025, 3, 7, 8, 0));
    s.ops.gera_pdf = [&](const notify::Candidato& c, const fs::path& p) {
        EXPECT_EQ(p, s.DATA / "_smoke.pdf");
        EXPECT_EQ(c.emp, 1);
        EXPECT_EQ(c.bid, 0);
        EXPECT_EQ(c.doc, "SMOKE");
        EXPECT_EQ(c.nome, "Teste");
        EXPECT_EQ(c.doc_cli, "");
        EXPECT_EQ(c.valor, common::Decimal(1));
        EXPECT_EQ(c.venc, (common::Date{2025, 3, 7}));
        EXPECT_EQ(c.pix, "00020101smoketest");
        EXPECT_EQ(c.linha, "");
        std::ofstream(p, std::ios::binary) << std::string(1234, '%');
    };
    EXPECT_EQ(agent::_smoke(s), 0);
    EXPECT_EQ(ler(s.DATA / "lembretes_smoke.txt"),
              "OK: gera_pdf=1234 bytes -> PDF, QR-code e imagem carregam no executavel "
              "empacotado\n");
    EXPECT_FALSE(fs::exists(s.DATA / "_smoke.pdf"));
}

TEST_F(Smoke, FailureIsWrittenWithItsKindAndStep) {
    const fs::path pdf = s.DATA / "_smoke.pdf";
    const struct {
        std::function<void(const notify::Candidato&, const fs::path&)> gera_pdf;
        std::string comeco, etapa;
    } casos[] = {
        {[](auto&, auto&) { throw std::invalid_argument("fonte ausente"); },
         "FAIL: std::invalid_argument: fonte ausente\n", "  em gera_pdf ("},
        {[](auto&, auto&) {},
         "FAIL: std::filesystem::__cxx11::filesystem_error: ", "  em tamanho do PDF ("},
    };
    for (const auto& c : casos) {
        s.ops.gera_pdf = c.gera_pdf;
        EXPECT_EQ(agent::_smoke(s), 0);
        const std::string texto = ler(s.DATA / "lembretes_smoke.txt");
        EXPECT_EQ(texto.rfind(c.comeco, 0), 0u) << texto;
        EXPECT_NE(texto.find("\n" + c.etapa + pdf.string() + ")\n"), std::string::npos) << texto;
    }
}
