// Rate budgets and held tokens count their time on the steady clock: a wall clock that steps
// while the service runs (an NTP correction, a wrong BIOS clock fixed) neither holds them back
// nor lets them go early. And a session renewing its token for months keeps only a few.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "billing/cota.h"
#include "billing/sessao.h"
#include "common/clock.h"

using namespace tervane::billing;
using tervane::common::DateTime;

namespace {

std::atomic<int> pedidos{0};
std::atomic<double> validade{3600};

Token pedir_token(const ContaCfg&) {
    return {"tok-" + std::to_string(++pedidos), validade};
}

class PassosDoRelogio : public ::testing::Test {
protected:
    void SetUp() override {
        esquecer_cotas();
        esquecer_tokens();
        pedidos = 0;
        validade = 3600;
        tervane::common::set_sleeper([this](double s) { pausas.push_back(s); });
        acertar({{2025, 3, 10}, 10, 0});
    }
    void TearDown() override {
        tervane::common::set_sleeper({});
        tervane::common::set_clock({});
        esquecer_cotas();
        esquecer_tokens();
    }
    static void acertar(DateTime t) {
        tervane::common::set_clock([t] { return t; });
    }
    std::vector<double> pausas;
};

TEST_F(PassosDoRelogio, ABudgetWaitsItsMinuteAcrossAStepEitherWay) {
    const Cota c{"a", 2};
    aguardar_vez(c);
    aguardar_vez(c);
    acertar({{2025, 3, 10}, 9, 0});  // an hour back: no hour's wait
    aguardar_vez(c);
    acertar({{2025, 3, 11}, 9, 0});  // a day forward: no call early
    aguardar_vez(c);
    ASSERT_EQ(pausas.size(), 2u);
    for (double p : pausas) {
        EXPECT_GT(p, 59);
        EXPECT_LE(p, 60);
    }
}

TEST_F(PassosDoRelogio, AHeldTokenLastsTheLifetimeTheBankGaveWhateverTheWallClockSays) {
    const BankAdapter banco{"Banco", {0, 0}, pedir_token, nullptr, nullptr};
    ContaCfg cfg;
    cfg.banco = "336";
    cfg.conta = "C6-01";
    const std::string primeiro = token_da_conta(cfg, banco);
    acertar({{2025, 3, 11}, 10, 0});
    EXPECT_EQ(token_da_conta(cfg, banco), primeiro);
    acertar({{2025, 3, 10}, 9, 0});
    EXPECT_EQ(token_da_conta(cfg, banco), primeiro);
    EXPECT_EQ(pedidos, 1);

    // and it is renewed when its time, counted on the steady clock, is up
    esquecer_tokens();
    validade = MARGEM_TOKEN + 0.2;
    const std::string curto = token_da_conta(cfg, banco);
    EXPECT_EQ(token_da_conta(cfg, banco), curto);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NE(token_da_conta(cfg, banco), curto);
    EXPECT_EQ(pedidos, 3);
}

TEST_F(PassosDoRelogio, ASessionRenewedForMonthsRemembersOnlyItsLastTokens) {
    const BankAdapter banco{"Banco", {0, 0}, pedir_token, nullptr, nullptr};
    ContaCfg cfg;
    cfg.banco = "336";
    validade = MARGEM_TOKEN;  // every call finds it expired
    std::vector<std::string> dados;
    for (int i = 0; i < 100; ++i) dados.push_back(token_da_conta(cfg, banco));
    const std::string atual = dados.back();
    EXPECT_EQ(tokens_da_conta(cfg).size(), TOKENS_ANTERIORES + 1);
    // a request that still holds a recent one is given the current token
    EXPECT_EQ(token_atual(cfg, dados[dados.size() - 2]), atual);
    EXPECT_EQ(token_atual(cfg, dados[dados.size() - 1 - TOKENS_ANTERIORES]), atual);
    EXPECT_EQ(token_atual(cfg, dados.front()), dados.front());
    EXPECT_EQ(renovar_token(cfg, dados[dados.size() - 2]), atual);
}

}  // namespace
