#include "notify/notificador.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "common/clock.h"
#include "notify/formatos.h"
#include "notify/horario.h"

using namespace tervane::notify;
using tervane::common::Date;
using tervane::common::DateTime;

TEST(Flags, ValuesTakeTheNextArgumentAndOthersAreIgnored) {
    const auto f = notificador::ler_flags(
        {"x", "--limit", "2", "--dry", "--teste", "--keep", "--cap", "0", "--force"},
        {"--teste", "--cap", "--limit"});
    EXPECT_TRUE(f.dry);
    EXPECT_FALSE(f.keep);  // it was --teste's value
    EXPECT_TRUE(f.force);
    EXPECT_EQ(f.teste, "--keep");
    EXPECT_EQ(f.cap, 0);
    EXPECT_EQ(f.limit, 2);
    // A flag the notifier does not take is an ordinary argument: its value is not read.
    EXPECT_FALSE(notificador::ler_flags({"--limit"}, {"--teste", "--cap"}).limit);

    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--cap"}, {"--cap", "-1"}, {"--cap", "1.5"}, {"--limit", "2x"}, {"--cap", ""}}) {
        EXPECT_THROW(notificador::ler_flags(args, {"--cap", "--limit"}), std::runtime_error)
            << args[0];
    }
}

TEST(Horario, BusinessDaysFromNineToBeforeSix) {
    const tervane::common::Feriados local = {{2027, 7, 16}};
    const struct {
        DateTime t;
        bool dentro;
    } casos[] = {
        {{{2027, 3, 5}, 17, 59}, true},                                     // Friday
        {{{2027, 3, 5}, 18, 0}, false},   {{{2027, 3, 6}, 10, 0}, false},   // Saturday
        {{{2027, 3, 7}, 12, 0}, false},                                     // Sunday
        {{{2027, 3, 8}, 8, 59}, false},                                     // Monday
        {{{2027, 3, 8}, 9, 0}, true},     {{{2027, 4, 21}, 10, 0}, false},  // Tiradentes
        {{{2027, 2, 9}, 10, 0}, false},                                     // Carnival Tuesday
        {{{2027, 2, 10}, 10, 0}, true},                                     // Ash Wednesday
        {{{2028, 12, 25}, 10, 0}, false},                                   // Christmas on a Monday
        {{{2027, 7, 16}, 10, 0}, false},                                    // the client's own
        {{{2027, 7, 15}, 10, 0}, true},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(em_horario(c.t, local), c.dentro)
            << tervane::common::iso(c.t.date) << " " << c.t.hour << ":" << c.t.minute;
    }
    EXPECT_TRUE(em_horario({{2027, 7, 16}, 10, 0}));  // without the client's list
}

TEST(Pausa, WholeSecondsWithinTheBoundsThroughTheSleeper) {
    std::vector<double> feitas;
    tervane::common::set_sleeper([&](double s) { feitas.push_back(s); });
    for (int i = 0; i < 200; ++i) pausa(60, 70);
    pausa(2, 2);
    tervane::common::set_sleeper({});
    ASSERT_EQ(feitas.size(), 201u);
    bool limite_baixo = false, limite_alto = false;
    for (size_t i = 0; i < 200; ++i) {
        EXPECT_GE(feitas[i], 60);
        EXPECT_LE(feitas[i], 70);
        EXPECT_EQ(feitas[i], static_cast<int>(feitas[i]));
        limite_baixo |= feitas[i] == 60;
        limite_alto |= feitas[i] == 70;
    }
    EXPECT_TRUE(limite_baixo && limite_alto);  // both bounds are drawn
    EXPECT_EQ(feitas.back(), 2);
}

TEST(NomeAnexo, DigitsOfTheDocumentElseOfTheBoleto) {
    const struct {
        std::optional<std::string> doc;
        const char* nome;
    } casos[] = {
        {"NF 12/3", "boleto_123.pdf"},
        {"", "boleto_1520.pdf"},
        {std::nullopt, "boleto_1520.pdf"},
        {"sem numero", "boleto_1520.pdf"},
    };
    for (const auto& c : casos) {
        Candidato cand;
        cand.bid = 1520;
        cand.doc = c.doc;
        EXPECT_EQ(nome_anexo(cand), c.nome) << c.doc.value_or("null");
    }
}

TEST(NomeSaudacao, TitleCaseOfTheTrimmedName) {
    EXPECT_EQ(nome_saudacao(std::string("  MARIA D'AVILA-SOUZA ")), "Maria D'Avila-Souza");
    EXPECT_EQ(nome_saudacao(std::string("")), "Cliente");
    EXPECT_EQ(nome_saudacao(std::nullopt), "Cliente");
}
