// The banking calendar against published dates.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/calendario.h"

using namespace tervane::common;

namespace {

TEST(Calendario, EasterBasedHolidaysOfPublishedYears) {
    struct Ano {
        int ano;
        Date pascoa, carnaval, sexta_santa, corpus_christi;
    } anos[] = {
        {1818, {1818, 3, 22}, {1818, 2, 2}, {1818, 3, 20}, {1818, 5, 21}},  // the earliest Easter
        {2000, {2000, 4, 23}, {2000, 3, 6}, {2000, 4, 21}, {2000, 6, 22}},
        {2008, {2008, 3, 23}, {2008, 2, 4}, {2008, 3, 21}, {2008, 5, 22}},
        {2019, {2019, 4, 21}, {2019, 3, 4}, {2019, 4, 19}, {2019, 6, 20}},  // on Tiradentes
        {2024, {2024, 3, 31}, {2024, 2, 12}, {2024, 3, 29}, {2024, 5, 30}},
        {2025, {2025, 4, 20}, {2025, 3, 3}, {2025, 4, 18}, {2025, 6, 19}},
        {2026, {2026, 4, 5}, {2026, 2, 16}, {2026, 4, 3}, {2026, 6, 4}},
        {2027, {2027, 3, 28}, {2027, 2, 8}, {2027, 3, 26}, {2027, 5, 27}},
        {2028, {2028, 4, 16}, {2028, 2, 28}, {2028, 4, 14}, {2028, 6, 15}},  // Tuesday 29/02
        {2038, {2038, 4, 25}, {2038, 3, 8}, {2038, 4, 23}, {2038, 6, 24}},   // the latest Easter
        {2100, {2100, 3, 28}, {2100, 2, 8}, {2100, 3, 26}, {2100, 5, 27}},
        {2285, {2285, 3, 22}, {2285, 2, 2}, {2285, 3, 20}, {2285, 5, 21}},
    };
    // Good Friday 2000 and Easter 2019 fell on Tiradentes: the list holds both names.
    const auto tem = [](const Date& d, std::string_view nome) {
        const auto lista = feriados_nacionais(d.year);
        return feriado(d).has_value() &&
               std::find_if(lista.begin(), lista.end(), [&](const Feriado& f) {
                   return f.dia == d && f.nome == nome;
               }) != lista.end();
    };
    for (const auto& a : anos) {
        EXPECT_EQ(pascoa(a.ano), a.pascoa) << a.ano;
        EXPECT_TRUE(tem(a.carnaval, "Carnaval")) << a.ano;
        EXPECT_TRUE(tem(add_days(a.carnaval, 1), "Carnaval")) << a.ano;
        EXPECT_EQ(feriado(add_days(a.carnaval, 2)), std::nullopt) << a.ano;  // Ash Wednesday
        EXPECT_TRUE(tem(a.sexta_santa, "Sexta-feira Santa")) << a.ano;
        EXPECT_TRUE(tem(a.corpus_christi, "Corpus Christi")) << a.ano;
    }
    EXPECT_EQ(feriado({2000, 4, 21}), "Tiradentes");
}

TEST(Calendario, NationalHolidaysOfAYear) {
    std::vector<std::pair<std::string, std::string_view>> lista;
    for (const auto& f : feriados_nacionais(2027)) lista.emplace_back(iso(f.dia), f.nome);
    const std::vector<std::pair<std::string, std::string_view>> esperado = {
        {"2027-01-01", "Confraternizacao Universal"},
        {"2027-02-08", "Carnaval"},
        {"2027-02-09", "Carnaval"},
        {"2027-03-26", "Sexta-feira Santa"},
        {"2027-04-21", "Tiradentes"},
        {"2027-05-01", "Dia do Trabalho"},
        {"2027-05-27", "Corpus Christi"},
        {"2027-09-07", "Independencia do Brasil"},
        {"2027-10-12", "Nossa Senhora Aparecida"},
        {"2027-11-02", "Finados"},
        {"2027-11-15", "Proclamacao da Republica"},
        {"2027-11-20", "Dia Nacional de Zumbi e da Consciencia Negra"},
        {"2027-12-25", "Natal"},
    };
    EXPECT_EQ(lista, esperado);
    // 20/11 is a national holiday from 2024 on.
    EXPECT_EQ(feriados_nacionais(2023).size(), 12u);
    EXPECT_EQ(feriado({2023, 11, 20}), std::nullopt);
    EXPECT_EQ(feriado({2024, 11, 20}), "Dia Nacional de Zumbi e da Consciencia Negra");
    for (int ano = 1900; ano <= 2400; ++ano) {
        for (const auto& f : feriados_nacionais(ano)) {
            EXPECT_TRUE(feriado(f.dia).has_value()) << iso(f.dia);
        }
    }
}

TEST(Calendario, BusinessDaysAndTheEffectiveDueDate) {
    const Feriados local = {{2027, 7, 16}, {2027, 1, 25}};
    struct Caso {
        Date dia;
        bool util;
        Date efetivo;
    } casos[] = {
        {{2027, 3, 12}, true, {2027, 3, 12}},     // Friday
        {{2027, 3, 13}, false, {2027, 3, 15}},    // Saturday
        {{2027, 3, 14}, false, {2027, 3, 15}},    // Sunday
        {{2027, 4, 21}, false, {2027, 4, 22}},    // Tiradentes, a Wednesday
        {{2026, 12, 25}, false, {2026, 12, 28}},  // Christmas on a Friday, then the weekend
        {{2027, 2, 6}, false, {2027, 2, 10}},     // the Saturday before Carnival
        {{2027, 2, 10}, true, {2027, 2, 10}},     // Ash Wednesday: the banks open at noon
        {{2028, 12, 25}, false, {2028, 12, 26}},  // Christmas on a Monday
        {{2027, 12, 31}, true, {2027, 12, 31}},
        {{2028, 12, 30}, false, {2029, 1, 2}},  // Saturday, Sunday, New Year
        {{2027, 7, 16}, false, {2027, 7, 19}},  // the client's own, a Friday
        {{2027, 1, 25}, false, {2027, 1, 26}},  // the client's own, a Monday
    };
    for (const auto& c : casos) {
        EXPECT_EQ(dia_util(c.dia, local), c.util) << iso(c.dia);
        EXPECT_EQ(vencimento_efetivo(c.dia, local), c.efetivo) << iso(c.dia);
    }
    EXPECT_EQ(feriado({2027, 7, 16}, local), FERIADO_LOCAL);
    EXPECT_EQ(feriado({2027, 7, 16}), std::nullopt);
    EXPECT_TRUE(dia_util({2027, 7, 16}));
    EXPECT_EQ(feriado({2027, 3, 13}), std::nullopt);  // a weekend is no holiday
}

}  // namespace
