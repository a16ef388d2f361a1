#include "agent/log.h"

#include <map>
#include <sstream>
#include <thread>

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

TEST(LogFiles, OldFallbackFilesOfEarlierProcessesGo) {
    PastaTemp t;
    const auto agora = fs::file_time_type::clock::now();
    const struct {
        const char* nome;
        int dias;  // since its last write
        bool fica;
    } casos[] = {
        {"tervane_agent_4242.log", 31, false}, {"tervane_agent_77.log", 29, true},
        {"tervane_agent.log", 400, true},      {"tervane_agent.1.log", 400, true},
        {"tervane_agent_x1.log", 400, true},   {"tervane_agent_.log", 400, true},
        {"servico_saida.log", 400, true},
    };
    for (const auto& c : casos) {
        t.escrever(c.nome, "x\n");
        fs::last_write_time(t.dir / c.nome, agora - std::chrono::hours(24 * c.dias));
    }
    agent::_podar_reservas(t.dir, agora);
    for (const auto& c : casos) EXPECT_EQ(fs::exists(t.dir / c.nome), c.fica) << c.nome;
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

TEST_F(Log, AFileAtItsLimitIsRotatedBeforeTheNextRecord) {
    const std::string cheio(agent::LOG_ROTACAO.limite, '.');
    t.escrever("tervane_agent.log", cheio);
    agent::log_info("depois");
    EXPECT_EQ(ler(t.dir / "tervane_agent.1.log"), cheio);
    EXPECT_EQ(registros(), std::vector<std::string>{"2025-03-07 14:05:09 depois"});
}

TEST_F(Log, ThreadsLoggingAcrossARotationKeepEveryRecordOnceAndWhole) {
    const std::string quase(agent::LOG_ROTACAO.limite - 20'000, '.');
    t.escrever("tervane_agent.log", quase + "\n");
    constexpr int FIOS = 4, REGISTROS = 500;
    std::vector<std::thread> fios;
    for (int f = 0; f < FIOS; ++f) {
        fios.emplace_back([f] {
            for (int i = 0; i < REGISTROS; ++i) agent::log_info(fmt::format("f{} {}", f, i));
        });
    }
    for (auto& f : fios) f.join();
    const std::string velho = ler(t.dir / "tervane_agent.1.log");
    ASSERT_EQ(velho.rfind(quase + "\n", 0), 0u);
    std::istringstream linhas(velho.substr(quase.size() + 1) + ler(log_file));
    std::map<std::string, int> proximo;
    for (std::string l; std::getline(linhas, l);) {
        const std::string registro = l.substr(std::string("2025-03-07 14:05:09 ").size());
        const std::string fio = registro.substr(0, registro.find(' '));
        EXPECT_EQ(registro, fmt::format("{} {}", fio, proximo[fio]++));
    }
    for (int f = 0; f < FIOS; ++f) EXPECT_EQ(proximo[fmt::format("f{}", f)], REGISTROS);
    // Rotated on the way: records in both files.
    EXPECT_GT(velho.size(), quase.size() + 10'000);
    EXPECT_GT(fs::file_size(log_file), 10'000u);
}

namespace {

std::string numeradas(const std::string& prefixo, int de, int ate, const char* fim = "\n") {
    std::string out;
    for (int i = de; i <= ate; ++i) out += prefixo + std::to_string(i) + fim;
    return out;
}

std::vector<std::string> lista(const std::string& prefixo, int de, int ate) {
    std::vector<std::string> out;
    for (int i = de; i <= ate; ++i) out.push_back(prefixo + std::to_string(i));
    return out;
}

}  // namespace

TEST(LogCauda, TheLastLinesFromTheEndOfTheLogAndItsOlderFiles) {
    PastaTemp t;
    const fs::path log = t.dir / "tervane_agent.log";
    using Partes = std::vector<std::pair<std::string, std::vector<std::string>>>;
    const auto partes = [&] {
        Partes out;
        for (const auto& p : agent::_cauda_log(log, 500)) {
            out.emplace_back(p.arquivo.filename().string(), p.linhas);
        }
        return out;
    };
    EXPECT_EQ(partes(), Partes{});
    t.escrever("tervane_agent.log", "");
    EXPECT_EQ(partes(), Partes{});

    // Just rotated: the older file makes up the 500 lines; the oldest is not read.
    t.escrever("tervane_agent.3.log", numeradas("antigo ", 1, 1000));
    t.escrever("tervane_agent.2.log", "");
    t.escrever("tervane_agent.1.log", numeradas("velho ", 1, 1000, "\r\n"));
    t.escrever("tervane_agent.log", numeradas("novo ", 1, 150));
    EXPECT_EQ(partes(), (Partes{{"tervane_agent.1.log", lista("velho ", 651, 1000)},
                                {"tervane_agent.log", lista("novo ", 1, 150)}}));

    // Longer lines than the first read holds, the last one without its break.
    const std::string longa(300, 'x');
    std::string texto = numeradas(longa, 1, 599);
    texto += longa + "600";
    t.escrever("tervane_agent.log", texto);
    EXPECT_EQ(partes(), (Partes{{"tervane_agent.log", lista(longa, 101, 600)}}));

    // Lines longer than any read: the one the read cut into is left out whole, so no
    // character is cut either.
    std::string cc;
    for (int i = 0; i < 300'000; ++i) cc += "ç";
    t.escrever("tervane_agent.log", cc + "1\n" + cc + "2\n" + cc + "3\n");
    EXPECT_EQ(partes(), (Partes{{"tervane_agent.log", {cc + "3"}}}));
}
