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
#include "platform/dynlib.h"
#include "platform/processo.h"
#include "platform/program_dir.h"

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
