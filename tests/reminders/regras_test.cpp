// The schedule's pure rules as tables: stage, when text, payment form, greeting.
#include <gtest/gtest.h>

#include "common/clock.h"
#include "reminders/candidato_plano.h"
#include "reminders/regras.h"

using namespace tervane::reminders;
using tervane::common::add_days;
using tervane::common::Date;
using tervane::common::DateTime;

namespace {

const Date HOJE{2025, 3, 15};
const std::vector<int> PADRAO = {-3, 0, 1, 7, 15};

TEST(EstagioDevido, DefaultCadenceDayByDay) {
    struct Caso {
        int de, ate;  // dias_rel range, inclusive
        std::optional<int> estagio;
    };
    const Caso casos[] = {
        {-30, -4, std::nullopt}, {-3, -1, -3}, {0, 0, 0}, {1, 6, 1}, {7, 14, 7}, {15, 25, 15},
        {26, 400, std::nullopt}};
    for (const auto& c : casos) {
        for (int d = c.de; d <= c.ate; ++d) {
            EXPECT_EQ(estagio_devido(add_days(HOJE, -d), HOJE, PADRAO), c.estagio)
                << "dias_rel " << d;
        }
    }
}

TEST(EstagioDevido, LatenessBoundAndBacklog) {
    const std::vector<int> com_30 = {-3, 0, 30};
    struct Caso {
        int dias_rel;
        std::int64_t max;
        std::optional<int> estagio;
    } casos[] = {
        {25, 25, 0},
        {29, 25, std::nullopt},
        {30, 25, std::nullopt},  // an entry above the bound is never due in a normal run
        {30, MAX_ATRASO_BACKLOG, 30},
        {5000, MAX_ATRASO_BACKLOG, 30},
        {-3, 0, -3},
        {1, 0, std::nullopt},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(estagio_devido(add_days(HOJE, -c.dias_rel), HOJE, com_30, c.max), c.estagio)
            << c.dias_rel << " max " << c.max;
    }
    EXPECT_EQ(estagio_devido(std::nullopt, HOJE, PADRAO), std::nullopt);
    EXPECT_EQ(estagio_devido(HOJE, HOJE, {}), std::nullopt);
    EXPECT_EQ(estagio_devido(add_days(HOJE, -8), HOJE, {7, 7}), 7);
}

TEST(TextoQuando, EveryForm) {
    const std::pair<int, const char*> casos[] = {
        {30, "vence em 30 dias"},
        {2, "vence em 2 dias"},
        {1, "vence amanha"},
        {0, "vence hoje"},
        {-1, "venceu ontem"},
        {-2, "esta vencido ha 2 dias"},
        {-25, "esta vencido ha 25 dias"},
    };
    for (const auto& [d, texto] : casos) {
        EXPECT_EQ(texto_quando(add_days(HOJE, d), HOJE), texto) << d;
    }
    EXPECT_EQ(texto_quando(Date{2025, 1, 1}, Date{2024, 12, 31}), "vence amanha");
}

TEST(Pagamento, PixTrimmedWinsElseDigitsOfTheLine) {
    struct Caso {
        std::optional<std::string> pix, linha;
        const char *tipo, *valor;
    } casos[] = {
        {"  000201PIX  ", "3419.1 0901", "pix", "000201PIX"},
        {"", "34191.09008 61207.727308", "linha", "341910900861207727308"},
        {" \t ", "341", "linha", "341"},
        {std::nullopt, std::nullopt, "", ""},
        {"", ".-. /", "", ""},  // punctuation only: no payment form
        {std::nullopt, "", "", ""},
    };
    for (const auto& c : casos) {
        Candidato cand;
        cand.pix = c.pix;
        cand.linha = c.linha;
        const auto p = _pagamento(cand);
        EXPECT_EQ(p.tipo, c.tipo) << c.pix.value_or("null");
        EXPECT_EQ(p.valor, c.valor);
    }
}

TEST(Saudacao, TitleCaseOfTheTrimmedName) {
    const std::pair<std::optional<std::string>, const char*> casos[] = {
        {"MARIA D'AVILA", "Maria D'Avila"},
        {"  joão DA silva ", "João Da Silva"},
        {"ANA & FILHOS", "Ana & Filhos"},
        {std::nullopt, "Cliente"},
        {"", "Cliente"},
        {"   ", ""},
    };
    for (const auto& [nome, esperado] : casos) {
        Candidato c;
        c.nome = nome;
        EXPECT_EQ(nome_saudacao(c), esperado);
    }
}

TEST(Datas, LaunchDateAndMessageForm) {
    const auto lancado = [](std::optional<std::variant<Date, DateTime>> v) {
        Candidato c;
        c.lancamento = v;
        return data_lancamento(compactar(c));
    };
    EXPECT_EQ(lancado(std::nullopt), std::nullopt);
    EXPECT_EQ(lancado(Date{2025, 2, 1}), (Date{2025, 2, 1}));
    EXPECT_EQ(lancado(DateTime{{2025, 2, 1}, 23, 59, 59, 5}), (Date{2025, 2, 1}));
    EXPECT_EQ(data_br(Date{2025, 3, 5}), "05/03/2025");
}

}  // namespace
