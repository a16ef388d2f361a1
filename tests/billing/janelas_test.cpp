// How far back each account's reconciliation asks after a pause, and in which queries.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "billing/janelas.h"

using namespace tervane::billing;
using tervane::common::add_days;
using tervane::common::Date;
using tervane::common::iso;

namespace {

constexpr Date HOJE{2027, 3, 21};
using Dias = std::pair<int, int>;  // a period as days from today, both ends included

// Days from today (negative: back), both ends included.
struct Caso {
    const char* nome;
    int dias;
    std::optional<int> concluida;
    int limite;
    std::vector<Dias> consultas;
    bool ampliado;
    std::optional<Dias> fora;
};

std::string texto(const std::vector<Periodo>& ps) {
    std::string out;
    for (const auto& p : ps) out += fmt::format("[{} {}]", iso(p.de), iso(p.ate));
    return out;
}

std::vector<Periodo> datas(const std::vector<Dias>& ds) {
    std::vector<Periodo> out;
    for (const auto& [de, ate] : ds) out.push_back({add_days(HOJE, de), add_days(HOJE, ate)});
    return out;
}

TEST(AlcanceConciliacao, FromTheDayBeforeTheLastCompleteOneWithinTheBanksLimits) {
    const Caso casos[] = {
        {"primeira vez: dias", 7, std::nullopt, 400, {{-7, 0}}, false, {}},
        {"ontem", 7, -1, 400, {{-7, 0}}, false, {}},
        {"hoje mais cedo", 7, 0, 400, {{-7, 0}}, false, {}},
        {"seis dias fora ainda cabem em dias", 7, -6, 400, {{-7, 0}}, false, {}},
        {"20 dias desligado", 7, -20, 400, {{-21, 0}}, true, {}},
        {"80 dias desligado: duas consultas", 7, -80, 400, {{-81, -21}, {-20, 0}}, true, {}},
        {"60 dias entre as datas: uma consulta", 60, std::nullopt, 400, {{-60, 0}}, false, {}},
        {"61 dias: duas", 61, std::nullopt, 400, {{-61, -1}, {0, 0}}, false, {}},
        {"--dias maior que a pausa", 30, -11, 400, {{-30, 0}}, false, {}},
        {"--dias menor que a pausa", 3, -11, 400, {{-12, 0}}, true, {}},
        {"relogio voltou: data a frente de hoje", 7, 12, 400, {{-7, 0}}, false, {}},
        {"dias 0: so hoje", 0, std::nullopt, 400, {{0, 0}}, false, {}},
        {"dias 0 com a volta de um dia", 0, 0, 400, {{-1, 0}}, false, {}},
        {"dias 0 depois da meia-noite", 0, -1, 400, {{-2, 0}}, true, {}},
        {"limite passado", 7, -444, 100, {{-100, -40}, {-39, 0}}, true, Dias{-445, -101}},
        {"dias acima do limite", 500, std::nullopt, 100, {{-100, -40}, {-39, 0}}, false, {}},
        {"limite 0", 7, -10, 0, {{0, 0}}, false, Dias{-11, -1}},
    };
    for (const auto& c : casos) {
        const std::optional<Date> concluida =
            c.concluida ? std::optional(add_days(HOJE, *c.concluida)) : std::nullopt;
        const Alcance a = alcance_conciliacao(HOJE, c.dias, concluida, c.limite);
        EXPECT_EQ(texto(a.consultas), texto(datas(c.consultas))) << c.nome;
        EXPECT_EQ(a.inicio, add_days(HOJE, c.consultas.front().first)) << c.nome;
        EXPECT_EQ(a.ampliado, c.ampliado) << c.nome;
        EXPECT_EQ(a.fora ? texto({*a.fora}) : "", c.fora ? texto(datas({*c.fora})) : "") << c.nome;
        for (const auto& p : a.consultas) {
            EXPECT_LE(tervane::common::days_between(p.de, p.ate), MAX_DIAS) << c.nome;
        }
    }
    // The dates of the example: off from 21/03 to 09/06.
    const Alcance a = alcance_conciliacao({2027, 6, 9}, 7, Date{2027, 3, 21}, 400);
    EXPECT_EQ(texto(a.consultas), "[2027-03-20 2027-05-19][2027-05-20 2027-06-09]");
}

TEST(AlcanceConciliacao, ALongPauseIsCoveredDayByDayOldestFirst) {
    // A year off at the default bound: every day from the day before once, in order.
    const Alcance a = alcance_conciliacao(HOJE, 7, add_days(HOJE, -365), 400);
    ASSERT_EQ(a.consultas.size(), 7u);  // 367 days, 61 to a query
    Date esperado = add_days(HOJE, -366);
    for (const auto& p : a.consultas) {
        EXPECT_EQ(p.de, esperado);
        esperado = add_days(p.ate, 1);
    }
    EXPECT_EQ(a.consultas.back().ate, HOJE);
    EXPECT_FALSE(a.fora);
}

}  // namespace
