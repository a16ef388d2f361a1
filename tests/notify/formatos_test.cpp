#include "notify/formatos.h"

#include <gtest/gtest.h>

#include <optional>

#include "common/decimal.h"

using namespace tervane::notify;
using tervane::common::Decimal;
using tervane::common::parse_decimal;

TEST(Brl, DecimalAmountsThroughTheNearestDouble) {
    const struct {
        std::optional<const char*> valor;
        const char* texto;
    } casos[] = {
        {std::nullopt, "0,00"},
        {"0", "0,00"},
        {"123", "123,00"},
        {"1234.5", "1.234,50"},
        {"12345678.9", "12.345.678,90"},
        {"1000000", "1.000.000,00"},
        {"100000", "100.000,00"},
        {"999.999", "1.000,00"},
        {"999.995", "1.000,00"},  // stored just above the half
        {"2.675", "2,67"},        // stored just below the half
        {"0.015", "0,01"},
        {"-1234.5", "-1.234,50"},
        {"-123", "-123,00"},
        {"-0.001", "-0,00"},
        {"0.5", "0,50"},
    };
    for (const auto& c : casos) {
        const std::optional<Decimal> v =
            c.valor ? parse_decimal(*c.valor) : std::optional<Decimal>{};
        EXPECT_EQ(brl(v), c.texto) << c.valor.value_or("null");
    }
}

// No reminder for an amount that rounds (half to even) to zero cents or less.
TEST(SemValor, AtAndAroundHalfACent) {
    const struct {
        std::optional<std::string_view> valor;
        bool sem;
    } casos[] = {
        {std::nullopt, true}, {"0", true},     {"0.005", true},  {"0.0049999", true},
        {"1e-30", true},      {"-5", true},    {"-0.006", true}, {"0.0050001", false},
        {"0.006", false},     {"0.01", false}, {"0.015", false}, {"1234.5", false},
    };
    for (const auto& c : casos) {
        const std::optional<Decimal> v =
            c.valor ? parse_decimal(*c.valor) : std::optional<Decimal>{};
        EXPECT_EQ(sem_valor(v), c.sem) << c.valor.value_or("null");
        if (v) {
            EXPECT_EQ(sem_valor(v), tervane::common::centavos(*v) <= 0) << *c.valor;
        }
    }
}

TEST(Brl, Numbers) {
    EXPECT_EQ(brl(0), "0,00");
    EXPECT_EQ(brl(2.675), "2,67");
    EXPECT_EQ(brl(1e9), "1.000.000.000,00");
    EXPECT_EQ(brl(-999.995), "-1.000,00");
}

TEST(FmtDoc, CnpjAndCpfMasks) {
    const struct {
        std::optional<const char*> valor;
        const char* texto;
    } casos[] = {
        {"12345678000195", "12.345.678/0001-95"},
        {"12.345.678/0001-95", "12.345.678/0001-95"},
        {" 12 345 678 0001 95 ", "12.345.678/0001-95"},
        {"12345678901", "123.456.789-01"},
        {"123.456.789-01", "123.456.789-01"},
        {"1234567800019", "1234567800019"},  // 13 digits: bare
        {"123456789012345", "123456789012345"},
        {"abc", ""},
        {"", ""},
        {std::nullopt, ""},
    };
    for (const auto& c : casos) {
        const std::optional<std::string_view> v =
            c.valor ? std::optional<std::string_view>(*c.valor) : std::nullopt;
        EXPECT_EQ(fmt_doc(v), c.texto) << c.valor.value_or("null");
    }
}

TEST(EmailValido, Syntax) {
    const struct {
        std::optional<const char*> valor;
        bool valido;
    } casos[] = {
        {"ana@loja.com.br", true},
        {"  ana@loja.com  ", true},
        {"\u00a0ana@loja.com\t\n", true},
        {"a.b+c@x.y", true},
        {"ana@sub.loja.com.br", true},
        {"ana@.loja.com", true},  // a later dot still counts
        {"josé@acentuação.com", true},
        {"ana@loja", false},
        {"ana@.com", false},
        {"ana@loja.", false},
        {"ana@loja.com.", true},  // an inner dot already satisfies it
        {"@loja.com", false},
        {"ana@", false},
        {"ana loja@x.com", false},
        {"ana@lo ja.com", false},
        {"ana@lo\u2003ja.com", false},   // em space
        {"ana\u00a0x@loja.com", false},  // no-break space
        {"ana@@loja.com", false},
        {"ana@x@loja.com", false},
        {"ana\x1c@loja.com", false},  // an ASCII separator is white space too
        {"ana@\xff.com", false},      // the invalid byte drops out: the dot comes first
        {"ana@\xc3\xa9.com", true},   // one character, of two bytes, before the dot
        {"\xc3\xa9@x.\xc3\xa9", true},
        {"", false},
        {"   ", false},
        {std::nullopt, false},
    };
    for (const auto& c : casos) {
        const std::optional<std::string_view> v =
            c.valor ? std::optional<std::string_view>(*c.valor) : std::nullopt;
        EXPECT_EQ(email_valido(v), c.valido) << c.valor.value_or("null");
    }
}

TEST(VencimentoBr, PrintedDateAndUntilWhenItCanBePaidWithoutCharges) {
    const tervane::common::Feriados local = {{2027, 7, 16}};
    const std::pair<tervane::common::Date, const char*> casos[] = {
        {{2027, 3, 12}, "12/03/2027"},
        {{2027, 3, 13}, "13/03/2027 (pagavel sem encargos ate 15/03/2027)"},
        {{2027, 4, 21}, "21/04/2027 (pagavel sem encargos ate 22/04/2027)"},
        {{2027, 7, 16}, "16/07/2027 (pagavel sem encargos ate 19/07/2027)"},
    };
    for (const auto& [venc, texto] : casos) EXPECT_EQ(vencimento_br(venc, local), texto);
    EXPECT_EQ(vencimento_br({2027, 7, 16}), "16/07/2027");
}
