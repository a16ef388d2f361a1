// Calls per minute per bank endpoint: which budget a request counts against, and the waits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "agent/config/ajustes.h"
#include "billing/cota.h"
#include "common/clock.h"

using namespace tervane::billing;
namespace fs = std::filesystem;

namespace {

class Cotas : public ::testing::Test {
protected:
    void SetUp() override {
        esquecer_cotas();
        tervane::common::set_sleeper([this](double s) { pausas.push_back(s); });
        ajustes("");
    }
    void TearDown() override {
        tervane::common::set_sleeper({});
        ajustes("");
        esquecer_cotas();
        fs::remove_all(dir);
    }
    // ajustes.json as a user's machine has it; empty: none at all.
    void ajustes(const std::string& texto) {
        fs::create_directories(dir);
        fs::remove(dir / "ajustes.json");
        if (!texto.empty()) std::ofstream(dir / "ajustes.json") << texto;
        tervane::config::carregar_ajustes(dir);
    }
    static ContaCfg conta(const char* banco, const char* cid = "cid") {
        ContaCfg c;
        c.banco = banco;
        c.host = "https://banco.example";
        c.cid = cid;
        return c;
    }
    std::vector<double> pausas;
    const fs::path dir =
        fs::temp_directory_path() / ("tervane-cotas-" + std::to_string(std::random_device{}()));
};

TEST_F(Cotas, EachEndpointOfEachBankHasItsOwnBudget) {
    struct Caso {
        const char* banco;
        const char* verbo;
        const char* path;
        long long por_minuto;
    };
    const Caso casos[] = {
        {BANCO_INTER, "POST", "/oauth/v2/token", 5},
        {BANCO_INTER, "GET", "/cobranca/v3/cobrancas?dataInicial=2025-03-20", 120},
        {BANCO_INTER, "POST", "/cobranca/v3/cobrancas", 120},
        {BANCO_INTER, "GET", "/cobranca/v3/cobrancas/5f0c", 120},
        {BANCO_C6, "POST", "/v1/auth/", 600},
        {BANCO_C6, "GET", "/v2/bank_slips?status=PAID&page=0", 600},
        {BANCO_C6, "POST", "/v2/bank_slips", 600},
        {BANCO_C6, "GET", "/v2/bank_slips/VM0010000000007", 600},
    };
    std::set<std::string> chaves;
    for (const auto& c : casos) {
        const Cota cota = cota_de(conta(c.banco), c.verbo, c.path);
        EXPECT_EQ(cota.por_minuto, c.por_minuto) << c.verbo << ' ' << c.path;
        chaves.insert(cota.chave);
    }
    EXPECT_EQ(chaves.size(), std::size(casos));
    // another application of the same bank counts apart; an endpoint not listed has none
    EXPECT_NE(cota_de(conta(BANCO_C6, "outro"), "POST", "/v2/bank_slips").chave,
              cota_de(conta(BANCO_C6), "POST", "/v2/bank_slips").chave);
    EXPECT_EQ(cota_de(conta(BANCO_C6), "DELETE", "/v2/bank_slips/X").chave, "");
    EXPECT_EQ(cota_de(conta(BANCO_INTER), "GET", "/cobranca/v3/cobranca").chave, "");

    // the settings, as numbers or texts in the file; out of range names the key
    ajustes(R"({"C6_POR_MINUTO": 7, "INTER_POR_MINUTO": "30"})");
    EXPECT_EQ(cota_de(conta(BANCO_C6), "POST", "/v2/bank_slips").por_minuto, 7);
    EXPECT_EQ(cota_de(conta(BANCO_INTER), "POST", "/cobranca/v3/cobrancas").por_minuto, 30);
    EXPECT_EQ(cota_de(conta(BANCO_INTER), "POST", "/oauth/v2/token").por_minuto, 5);
    for (const char* ruim :
         {R"({"C6_POR_MINUTO": 0})", R"({"EM_VOO": 65})", R"({"INTER_POR_MINUTO": "muitos"})"}) {
        EXPECT_THROW(ajustes(ruim), std::runtime_error) << ruim;
    }
}

TEST_F(Cotas, ACallBeyondTheBudgetWaitsUntilTheOldestIsAMinuteOld) {
    const Cota c{"a", 3}, outra{"b", 3};
    for (int i = 0; i < 3; ++i) aguardar_vez(c);
    EXPECT_TRUE(pausas.empty());
    aguardar_vez(c);
    ASSERT_EQ(pausas.size(), 1u);
    EXPECT_GT(pausas[0], 59);
    EXPECT_LE(pausas[0], 60);
    // the next one queues behind it: its turn is taken already
    aguardar_vez(c);
    ASSERT_EQ(pausas.size(), 2u);
    EXPECT_GT(pausas[1], 59);
    aguardar_vez(outra);  // another endpoint is not held back
    EXPECT_EQ(pausas.size(), 2u);
}

TEST_F(Cotas, A429HoldsBackTheEndpointUntilTheBankTakesACallAgain) {
    const Cota c{"a", 100};
    adiar(c, 5);
    aguardar_vez(c);
    ASSERT_EQ(pausas.size(), 1u);
    EXPECT_GT(pausas[0], 4.9);
    EXPECT_LE(pausas[0], 5);
    // the request that waited the pause itself goes at once, and lifts it
    aguardar_vez(c, Pausa::cumprida);
    EXPECT_EQ(pausas.size(), 1u);
    retomar(c);
    aguardar_vez(c);
    EXPECT_EQ(pausas.size(), 1u);
}

}  // namespace
