#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "common/files.h"
#include "platform/anexo.h"
#include "platform/cauda.h"
#include "platform/dynlib.h"
#include "platform/processo.h"
#include "platform/program_dir.h"
#include "platform/rotacao.h"

namespace {

namespace fs = std::filesystem;
using namespace tervane::platform;
using tervane::common::read_file;
using tervane::common::utf8_name;
using tervane::common::utf8_path;
using tervane::common::write_file;
using Clock = std::chrono::steady_clock;

std::string filho() {
    return utf8_name(program_dir() / TERVANE_FILHO);
}

Resultado roda(std::vector<std::string> args, std::string entrada = {},
               std::chrono::milliseconds limite = std::chrono::seconds(30)) {
    args.insert(args.begin(), filho());
    return executar({args, std::move(entrada), limite});
}

struct Pasta {
    fs::path dir = fs::temp_directory_path() /
                   utf8_path("tervane_plataforma_ç_" + std::to_string(std::random_device{}()));
    Pasta() { fs::create_directories(dir); }
    ~Pasta() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

TEST(Processo, InputOutputErrorAndStatus) {
    const auto r = roda({"eco", "7"}, "ola mundo");
    EXPECT_EQ(r.saida, "ola mundo");
    EXPECT_EQ(r.erro, "erro");
    EXPECT_EQ(r.status, 7);
    EXPECT_FALSE(r.esgotado);
    // More than a pipe holds in both directions at once.
    const std::string grande(3 << 20, 'x');
    const auto eco = roda({"eco", "0"}, grande);
    EXPECT_EQ(eco.saida.size(), grande.size());
    EXPECT_EQ(eco.status, 0);
    EXPECT_THROW(executar({{"programa-que-nao-existe-xyz"}, "", std::chrono::seconds(5)}),
                 ErroInicio);
}

TEST(Processo, TimeLimitKillsTheChildAndReturns) {
    const auto t0 = Clock::now();
    const auto r = roda({"dorme", "60000"}, "", std::chrono::milliseconds(500));
    EXPECT_TRUE(r.esgotado);
    EXPECT_EQ(r.status, -1);
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(10));
}

TEST(Processo, ASlowChildOnAnotherThreadDoesNotHoldAQuickCallsPipes) {
    // A child started while another call has its pipes open must not inherit them, or that
    // call waits for the slow child to end.
    std::atomic<bool> fim{false};
    std::chrono::milliseconds pior{0};
    std::thread rapidas([&] {
        while (!fim) {
            const auto t0 = Clock::now();
            roda({"eco", "0"}, "x");
            pior = std::max(
                pior, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0));
        }
    });
    for (int i = 0; i < 3; ++i) roda({"dorme", "2000"});
    fim = true;
    rapidas.join();
    EXPECT_LT(pior, std::chrono::milliseconds(1500));
}

TEST(Anexo, ProcessesAppendingAtOnceKeepEveryRecordWhole) {
    Pasta p;
    const fs::path log = p.dir / "tervane_agent.log";
    write_file(log, "anterior\n");
    constexpr int PROCESSOS = 4, REGISTROS = 2000;
    std::vector<std::thread> fios;
    for (int k = 0; k < PROCESSOS; ++k) {
        fios.emplace_back([&, k] {
            const auto r =
                roda({"anexa", utf8_name(log), "p" + std::to_string(k), std::to_string(REGISTROS)});
            EXPECT_EQ(r.status, 0) << r.erro;
        });
    }
    for (auto& f : fios) f.join();
    std::istringstream linhas(read_file(log));
    std::string linha;
    std::getline(linhas, linha);
    EXPECT_EQ(linha, "anterior");
    std::map<std::string, int> proximo;
    int total = 0;
    while (std::getline(linhas, linha)) {
        const std::string tag = linha.substr(0, linha.find(' '));
        // Whole and in each writer's order.
        EXPECT_EQ(linha, tag + " " + std::to_string(proximo[tag]++) + " " + std::string(60, '.'));
        ++total;
    }
    EXPECT_EQ(total, PROCESSOS * REGISTROS);
}

// The records "TAG i ...." of a log and its older files, oldest first, each checked whole.
std::vector<std::pair<std::string, int>> registros(const fs::path& log, int antigos) {
    std::vector<std::pair<std::string, int>> out;
    for (int k = antigos; k >= 0; --k) {
        const fs::path f = k ? arquivo_antigo(log, k) : log;
        if (!fs::exists(f)) continue;
        std::istringstream linhas(read_file(f));
        for (std::string linha; std::getline(linhas, linha);) {
            const size_t a = linha.find(' '), b = linha.find(' ', a + 1);
            const std::string tag = linha.substr(0, a);
            const int i = std::stoi(linha.substr(a + 1, b - a - 1));
            EXPECT_EQ(linha, tag + " " + std::to_string(i) + " " + std::string(60, '.'))
                << utf8_name(f);
            out.emplace_back(tag, i);
        }
    }
    return out;
}

// Each writer's records once, in its order, from `primeiro` to `n - 1`.
void seguidos(const std::vector<std::pair<std::string, int>>& regs, const std::string& tag,
              int primeiro, int n) {
    std::vector<int> deste;
    for (const auto& [t, i] : regs) {
        if (t == tag) deste.push_back(i);
    }
    ASSERT_EQ(deste.size(), static_cast<size_t>(n - primeiro)) << tag;
    for (size_t k = 0; k < deste.size(); ++k) ASSERT_EQ(deste[k], primeiro + static_cast<int>(k));
}

constexpr uint64_t REGISTRO = 66;  // "p1 123 " and 60 dots and the break, near enough

TEST(Rotacao, ProcessesAppendingAcrossRotationsKeepEveryRecordOnceAndWhole) {
    Pasta p;
    const fs::path log = p.dir / "tervane_agent.log";
    constexpr int PROCESSOS = 4, REGISTROS = 1500, ANTIGOS = 64;
    constexpr uint64_t LIMITE = 16 * 1024;
    std::vector<std::thread> fios;
    for (int k = 0; k < PROCESSOS; ++k) {
        fios.emplace_back([&, k] {
            const auto r =
                roda({"rotativo", utf8_name(log), "p" + std::to_string(k),
                      std::to_string(REGISTROS), std::to_string(LIMITE), std::to_string(ANTIGOS)});
            EXPECT_EQ(r.status, 0) << r.erro;
        });
    }
    for (auto& f : fios) f.join();
    const auto regs = registros(log, ANTIGOS);
    for (int k = 0; k < PROCESSOS; ++k) seguidos(regs, "p" + std::to_string(k), 0, REGISTROS);
    // Rotated once it reached the limit, with at most a record per writer beyond it.
    int rodados = 0;
    for (int k = 1; fs::exists(arquivo_antigo(log, k)); ++k, ++rodados) {
        const auto t = fs::file_size(arquivo_antigo(log, k));
        EXPECT_GE(t, LIMITE);
        EXPECT_LE(t, LIMITE + 2 * PROCESSOS * REGISTRO);
    }
    EXPECT_GE(rodados, 20);
    EXPECT_LT(fs::file_size(log), LIMITE + 2 * PROCESSOS * REGISTRO);
}

TEST(Rotacao, KeepsTheNewestFilesUnderTheirNames) {
    Pasta p;
    const fs::path log = p.dir / "servico_saida.log";
    constexpr uint64_t LIMITE = 8 * 1024;
    const auto r = roda({"rotativo", utf8_name(log), "s", "2000", std::to_string(LIMITE), "3"});
    ASSERT_EQ(r.status, 0) << r.erro;
    for (int k = 1; k <= 3; ++k) {
        ASSERT_TRUE(fs::exists(p.dir / ("servico_saida." + std::to_string(k) + ".log"))) << k;
        EXPECT_LE(fs::file_size(arquivo_antigo(log, k)), LIMITE + REGISTRO);
    }
    EXPECT_FALSE(fs::exists(arquivo_antigo(log, 4)));
    // What is kept is the end, without a gap.
    const auto regs = registros(log, 3);
    ASSERT_FALSE(regs.empty());
    seguidos(regs, "s", regs.front().second, 2000);
    EXPECT_GT(regs.size(), 3 * LIMITE / REGISTRO);
    EXPECT_EQ(arquivo_antigo("C:/d/x", 2), fs::path("C:/d/x.2"));
}

TEST(Rotacao, AFileThatCannotBeRenamedKeepsEveryRecordAndRotatesLater) {
    Pasta p;
    const fs::path log = p.dir / "tervane_agent.log";
    constexpr uint64_t LIMITE = 4 * 1024;
    const fs::path tampa = arquivo_antigo(log, 1);
    fs::create_directories(tampa / "dentro");  // no file can be renamed onto it
    LogRotativo l(log, {LIMITE, 1});
    const auto registro = [](int i) {
        return "t " + std::to_string(i) + " " + std::string(60, '.') + "\n";
    };
    int i = 0;
    for (; i < 200; ++i) l.anexar(registro(i));
    EXPECT_GT(fs::file_size(log), 3 * LIMITE);
    fs::remove_all(tampa);
    // Tried again once it grew another slice, not at every record.
    for (; i < 2000 && !fs::is_regular_file(tampa); ++i) l.anexar(registro(i));
    EXPECT_GT(i, 800);
    EXPECT_LT(i, 2000);
    seguidos(registros(log, 1), "t", 0, i);
}

TEST(SaidaPadrao, TheServiceOutputRotatesWithBothItsStreams) {
    Pasta p;
    const fs::path saida = p.dir / "servico_saida.log";
    constexpr uint64_t LIMITE = 8 * 1024;
    const auto r = roda({"saida", utf8_name(saida), "s", "1500", std::to_string(LIMITE), "64"});
    ASSERT_EQ(r.status, 0) << r.erro;
    EXPECT_EQ(r.saida, "");  // all of it in the file
    seguidos(registros(saida, 64), "s", 0, 1500);
    EXPECT_TRUE(fs::exists(arquivo_antigo(saida, 10)));
    EXPECT_LT(fs::file_size(saida), LIMITE + REGISTRO);

    // Standard output elsewhere: the file is not the output's, and stays.
    const std::string grande(3 * LIMITE, 'x');
    write_file(saida, grande);
    const auto fora = roda({"fora", utf8_name(saida), std::to_string(LIMITE)});
    EXPECT_EQ(fora.saida, "fora");
    EXPECT_EQ(read_file(saida), grande);
}

TEST(Cauda, ReadsOnlyTheEnd) {
    Pasta p;
    const fs::path f = p.dir / "grande.log";
    std::string texto;
    for (int i = 0; texto.size() < (3u << 20); ++i) texto += "linha " + std::to_string(i) + "\n";
    write_file(f, texto);
    const Cauda fim = ler_cauda(f, 1000);
    EXPECT_EQ(fim.bytes, texto.substr(texto.size() - 1000));
    EXPECT_FALSE(fim.inicio);
    const Cauda toda = ler_cauda(f, texto.size());
    EXPECT_EQ(toda.bytes.size(), texto.size());
    EXPECT_TRUE(toda.inicio);
    try {
        ler_cauda(p.dir / "falta.log", 10);
        ADD_FAILURE() << "read a missing file";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("falta.log"), std::string::npos) << e.what();
    }
}

TEST(Dynlib, AMissingLibraryIsNamedInTheMessage) {
    Pasta p;
    const fs::path falta = p.dir / fbclient_file();
    try {
        load_library(falta);
        ADD_FAILURE() << "loaded a missing library";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(utf8_name(falta)), std::string::npos) << e.what();
    }
}

}  // namespace
