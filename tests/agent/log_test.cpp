#include "agent/log.h"

#include "agent/agent_fixture.h"

namespace fs = std::filesystem;
using namespace tervane;
using tervane::testing::AgenteTeste;
using tervane::testing::ler;
using tervane::testing::PastaTemp;

using Log = AgenteTeste;

TEST_F(Log, RecordsCarryTheAgentsClockAndStayWholeWithLineBreaks) {
    agent::log_info("[ERRO] timeout");
    agent::log_info("linha 1\nlinha 2");
    EXPECT_EQ(ler(log_file),
              "2025-03-07 14:05:09 [ERRO] timeout\n"
              "2025-03-07 14:05:09 linha 1\nlinha 2\n");
    const auto ring = agent::log_ring();
    ASSERT_GE(ring.size(), 2u);
    EXPECT_EQ(ring[ring.size() - 2], "2025-03-07 14:05:09 [ERRO] timeout");
    EXPECT_EQ(ring.back(), "2025-03-07 14:05:09 linha 1\nlinha 2");
}

TEST_F(Log, RingKeepsTheLast800) {
    for (int i = 1; i <= 801; ++i) agent::log_info(fmt::format("registro {}", i));
    const auto ring = agent::log_ring();
    ASSERT_EQ(ring.size(), agent::LOG_RING_MAX);
    EXPECT_EQ(ring.front(), "2025-03-07 14:05:09 registro 2");
    EXPECT_EQ(ring.back(), "2025-03-07 14:05:09 registro 801");
    EXPECT_EQ(registros().size(), 801u);  // the file keeps everything
}

TEST(LogFiles, CandidatesInOrder) {
    const fs::path data = "/dados";
    EXPECT_EQ(agent::_log_candidatos(data, 4242, "/tmp/t"),
              (std::vector<fs::path>{"/dados/tervane_agent.log", "/dados/tervane_agent_4242.log",
                                     "/tmp/t/tervane_agent.log"}));
    for (const char* sem_temp : {static_cast<const char*>(nullptr), ""}) {
        EXPECT_EQ(agent::_log_candidatos(data, 1, sem_temp).back(),
                  fs::current_path() / "tervane_agent.log");
    }
}

TEST(LogFiles, FirstThatOpensForAppendingWins) {
    PastaTemp t;
    const fs::path a = t.dir / "a.log", b = t.dir / "b.log", c = t.dir / "c.log";
    t.escrever("c.log", "anterior\n");
    fs::create_directories(a);  // a folder cannot be opened as the log
    fs::create_directories(b);
    EXPECT_EQ(agent::_setup_log(std::vector<fs::path>{a, b, c}), c);
    agent::log_info("depois");
    const std::string texto = ler(c);
    EXPECT_EQ(texto.rfind("anterior\n", 0), 0u) << texto;  // appended, never truncated
    EXPECT_NE(texto.find(" depois\n"), std::string::npos) << texto;

    // None opens: the ring alone keeps the log.
    EXPECT_EQ(agent::_setup_log(std::vector<fs::path>{a, b}), fs::path());
    agent::log_info("so no anel");
    EXPECT_NE(agent::log_ring().back().find("so no anel"), std::string::npos);
}

TEST_F(Log, StandardOutputRules) {
    const struct {
        const char* escrito;
        const char* registro;  // nullptr: nothing logged
    } casos[] = {
        {"palavra\n", "palavra"},
        {"\n", nullptr},
        {" \t \r\n", nullptr},
        {"   palavra  ", "   palavra"},
        {"  [ok] a\tb\t\n\n", "  [ok] a\tb"},
        {"sem quebra", "sem quebra"},
    };
    std::vector<std::string> esperado;
    for (const auto& c : casos) {
        agent::_stdout_to_log(c.escrito);
        if (c.registro) esperado.push_back(std::string("2025-03-07 14:05:09 ") + c.registro);
    }
    EXPECT_EQ(registros(), esperado);
}
