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
// A business day: the stage tables count from it as from the printed date.
const Date VENC{2025, 3, 12};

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
            EXPECT_EQ(estagio_devido(VENC, add_days(VENC, d), PADRAO), c.estagio)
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
        EXPECT_EQ(estagio_devido(VENC, add_days(VENC, c.dias_rel), com_30, c.max), c.estagio)
            << c.dias_rel << " max " << c.max;
    }
    EXPECT_EQ(estagio_devido(std::nullopt, HOJE, PADRAO), std::nullopt);
    EXPECT_EQ(estagio_devido(HOJE, HOJE, {}), std::nullopt);
    EXPECT_EQ(estagio_devido(VENC, add_days(VENC, 8), {7, 7}), 7);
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
        EXPECT_EQ(texto_quando(VENC, add_days(VENC, -d)), texto) << d;
    }
    EXPECT_EQ(texto_quando(Date{2026, 1, 2}, Date{2025, 12, 31}), "vence em 2 dias");
}

// A boleto due on a day the banks are closed is due on the next business day: every stage and
// the when text count from there.
TEST(VencimentoEfetivo, StagesAndWhenTextFromTheNextBusinessDay) {
    const tervane::common::Feriados local = {{2027, 7, 16}};  // a client's own, a Friday
    struct Caso {
        const char* como;
        Date venc, efetivo;
    } casos[] = {
        {"sabado", {2027, 3, 13}, {2027, 3, 15}},
        {"domingo", {2027, 3, 14}, {2027, 3, 15}},
        {"dia util", {2027, 3, 12}, {2027, 3, 12}},
        {"Tiradentes, quarta", {2027, 4, 21}, {2027, 4, 22}},
        {"Natal, sexta, e o fim de semana", {2026, 12, 25}, {2026, 12, 28}},
        {"sabado antes do Carnaval", {2027, 2, 6}, {2027, 2, 10}},
        {"segunda de Carnaval", {2027, 2, 8}, {2027, 2, 10}},
        {"Sexta-feira Santa", {2027, 3, 26}, {2027, 3, 29}},
        {"feriado do cliente, sexta", {2027, 7, 16}, {2027, 7, 19}},
        {"sabado depois do feriado do cliente", {2027, 7, 17}, {2027, 7, 19}},
    };
    for (const auto& c : casos) {
        for (int d = -30; d <= 30; ++d) {
            const Date hoje = add_days(c.efetivo, d);
            EXPECT_EQ(estagio_devido(c.venc, hoje, PADRAO, 25, local),
                      estagio_devido(c.efetivo, hoje, PADRAO, 25, local))
                << c.como << " " << d;
            EXPECT_EQ(texto_quando(c.venc, hoje, local), texto_quando(c.efetivo, hoje, local))
                << c.como << " " << d;
        }
    }
    // The Saturday boleto: D-3 on the Friday before, "vence hoje" on Monday, D+1 from Tuesday.
    const Date sabado{2027, 3, 13};
    const struct {
        Date hoje;
        std::optional<int> estagio;
        const char* quando;
    } dias[] = {
        {{2027, 3, 11}, std::nullopt, "vence em 4 dias"},
        {{2027, 3, 12}, -3, "vence em 3 dias"},
        {{2027, 3, 15}, 0, "vence hoje"},
        {{2027, 3, 16}, 1, "venceu ontem"},
        {{2027, 3, 17}, 1, "esta vencido ha 2 dias"},
        {{2027, 4, 9}, 15, "esta vencido ha 25 dias"},
        {{2027, 4, 10}, std::nullopt, "esta vencido ha 26 dias"},
    };
    for (const auto& d : dias) {
        EXPECT_EQ(estagio_devido(sabado, d.hoje, PADRAO), d.estagio)
            << tervane::common::iso(d.hoje);
        EXPECT_EQ(texto_quando(sabado, d.hoje), d.quando) << tervane::common::iso(d.hoje);
    }
    // Without the client's list its holiday is an ordinary Friday.
    EXPECT_EQ(texto_quando({2027, 7, 16}, {2027, 7, 16}), "vence hoje");
    EXPECT_EQ(texto_quando({2027, 7, 16}, {2027, 7, 16}, local), "vence em 3 dias");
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
