#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "common/clock.h"
#include "common/decimal.h"
#include "common/encoding.h"
#include "common/files.h"
#include "common/inteiro.h"
#include "common/json_text.h"
#include "common/segredos.h"
#include "common/unicode.h"

using namespace tervane::common;

TEST(JsonText, CompactAndIndentedForms) {
    const Json v = Json::parse(R"({"a": [1, 2.5, "ação"], "b": {}, "c": null, "d": "x\ny"})");
    EXPECT_EQ(json_compact(v),
              R"({"a": [1, 2.5, "a\u00e7\u00e3o"], "b": {}, "c": null, "d": "x\ny"})");
    EXPECT_EQ(json_compact(v, Ascii::keep),
              R"({"a": [1, 2.5, "ação"], "b": {}, "c": null, "d": "x\ny"})");
    EXPECT_EQ(json_indent(Json::parse(R"({"k": [1, {"z": "é"}], "e": []})")),
              "{\n  \"k\": [\n    1,\n    {\n      \"z\": \"é\"\n    }\n  ],\n  \"e\": []\n}");
    EXPECT_EQ(json_compact(Json("\U0001F600")), R"("\ud83d\ude00")");
}

TEST(Inteiro, EveryFormTheReaderGivesWithinTheRange) {
    // Parsed from text, as a settings file is: 7 arrives unsigned, -3 signed, 7.0 a float.
    const Faixa f{-10, 3000000000};
    const std::pair<const char*, std::optional<long long>> casos[] = {
        {"7", 7},
        {"0", 0},
        {"-3", -3},
        {"7.0", 7},
        {"-0.0", 0},
        {"3e9", 3000000000},
        {"3000000000", 3000000000},
        {"3000000001", std::nullopt},
        {"-11", std::nullopt},
        {"7.5", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"-9223372036854775808", std::nullopt},
        {"1e300", std::nullopt},
        {R"(" +7 ")", 7},
        {R"("-0")", 0},
        {R"("7.0")", std::nullopt},
        {R"("7 dias")", std::nullopt},
        {R"("")", std::nullopt},
        {R"("-")", std::nullopt},
        {R"("99999999999999999999")", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[7]", std::nullopt},
    };
    for (const auto& [texto, esperado] : casos) {
        EXPECT_EQ(inteiro_em(Json::parse(texto), f), esperado) << texto;
    }
    EXPECT_EQ(inteiro_em_texto("2525", FAIXA_PORTA), 2525);
    EXPECT_EQ(inteiro_em_texto("65536", FAIXA_PORTA), std::nullopt);
    EXPECT_EQ(inteiro_em_texto("0", FAIXA_PORTA), std::nullopt);
    EXPECT_EQ(fora_da_faixa({0, 100000}, Json::parse("3000000000")),
              "deve ser um numero inteiro de 0 a 100000, veio 3000000000");
    EXPECT_EQ(fora_da_faixa(FAIXA_PORTA, Json("vinte e cinco")),
              R"(deve ser um numero inteiro de 1 a 65535, veio "vinte e cinco")");
}

TEST(JsonText, ParseErrorsDoNotQuoteTheText) {
    try {
        json_parse(R"({"password": "segredo123)");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).find("segredo"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("parse error"), std::string::npos) << e.what();
    }
}

TEST(JsonText, NestingBeyondTheBoundIsRefusedBeforeParsing) {
    const auto fundo = [](int n, char abre, char fecha) {
        return std::string(static_cast<size_t>(n), abre) +
               std::string(static_cast<size_t>(n), fecha);
    };
    const struct {
        std::string texto;
        bool aceito;
    } casos[] = {
        {fundo(PROFUNDIDADE_MAX, '[', ']'), true},
        {fundo(PROFUNDIDADE_MAX + 1, '[', ']'), false},
        {"{\"access_token\": " + fundo(5000, '[', ']') + "}", false},
        {"[" + std::string(50000, '{'), false},  // cut short: still refused by depth
        // brackets inside strings, escaped quotes included, do not count
        {"[\"" + std::string(100, '[') + "\\\"" + std::string(100, '{') + "\"]", true},
        {std::string(70, '[') + std::string(10, ']'), false},
    };
    for (const auto& c : casos) {
        if (c.aceito) {
            EXPECT_NO_THROW(json_parse(c.texto)) << c.texto.substr(0, 80);
            continue;
        }
        try {
            json_parse(c.texto);
            ADD_FAILURE() << c.texto.substr(0, 80);
        } catch (const ErroJson& e) {
            EXPECT_NE(std::string(e.what()).find("aninhado demais"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(json_parse("{nao json"), ErroJson);
}

TEST(Segredos, WholeSecretsNoLoopAndNothingTooShort) {
    const struct {
        const char* texto;
        std::initializer_list<std::string_view> segredos;
        const char* esperado;
    } casos[] = {
        {"auth: s3cr3t e de novo s3cr3t", {"s3cr3t", ""}, "auth: *** e de novo ***"},
        {"password=s3cr3t&x=\"s3cr3t\"", {"s3cr3t"}, "password=***&x=\"***\""},
        // a one-letter database password left the path unreadable
        {"/nao/existe.fdb", {"e"}, "/nao/existe.fdb"},
        {"senha pw e abc", {"pw", "abc"}, "senha pw e abc"},
        // glued to other letters it is still the secret (an echo can carry it so)
        {"x1segredo-99red", {"segredo-99"}, "x1***red"},
        // the mask recreating the match once looped for ever
        {"*** e ******", {"***"}, "*** e ******"},
        {"login ****: ****", {"****"}, "login ***: ***"},
        // the longer secret first, so no piece of it survives
        {"tok=abcd1234", {"abcd", "abcd1234"}, "tok=***"},
        {"chave s3cr3t+/= (s3cr3t+/=)", {"s3cr3t+/="}, "chave *** (***)"},
        // as a peer echoes what it was sent: percent-encoded, decoded, inside a JSON string
        {"eco k%2Bx%2Fy%3D1 e k+x/y=1", {"k+x/y=1"}, "eco *** e ***"},
        {"query ab+cd= de ab%2Bcd%3D", {"ab%2Bcd%3D"}, "query *** de ***"},
        {"form: abc def", {"abc+def"}, "form: ***"},
        {R"({"k": "se\"cr\\et", "n": "se\u00f1ha1"})",
         {"se\"cr\\et", "señha1"},
         R"({"k": "***", "n": "***"})"},
        // a spelling too short on its own is left alone like a short secret
        {"%41%42 e AB", {"%41%42"}, "*** e AB"},
    };
    for (const auto& c : casos) EXPECT_EQ(sem_segredos(c.texto, c.segredos), c.esperado) << c.texto;
    // Blanked before the cut, so no part of a secret survives it.
    EXPECT_EQ(erro_curto("xx ABCDEF", 5, {"ABCDEF"}), "xx **");
    EXPECT_EQ(erro_curto("ação ação", 4, {}), "ação");
}

TEST(Encoding, Win1252AndLatin1) {
    const std::string text = "ação São João € “x” —";
    EXPECT_EQ(win1252_to_utf8(utf8_to_win1252(text)), text);
    EXPECT_EQ(utf8_to_win1252("€"), "\x80");
    EXPECT_THROW(utf8_to_win1252("ł"), std::runtime_error);
    EXPECT_EQ(utf8_to_latin1("Łódź São"),
              "?\xF3"
              "d? S\xE3o");
    EXPECT_EQ(latin1_to_utf8("S\xE3o"), "São");
}

// Every byte of 0x80..0x9F: a defined character, or U+FFFD for the five the code page
// leaves undefined; never a C1 control.
TEST(Encoding, Win1252HighBytes) {
    const char* esperado[32] = {"€",      "\uFFFD", "‚", "ƒ", "„", "…",      "†", "‡",
                                "ˆ",      "‰",      "Š", "‹", "Œ", "\uFFFD", "Ž", "\uFFFD",
                                "\uFFFD", "‘",      "’", "“", "”", "•",      "–", "—",
                                "˜",      "™",      "š", "›", "œ", "\uFFFD", "ž", "Ÿ"};
    for (int b = 0x80; b < 0xA0; ++b) {
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(win1252_to_utf8(byte), esperado[b - 0x80]) << std::hex << b;
    }
    for (int b = 0; b < 0x100; ++b) {
        for (char32_t cp : decode_utf8(win1252_to_utf8(std::string(1, static_cast<char>(b))))) {
            EXPECT_FALSE(cp >= 0x80 && cp < 0xA0) << std::hex << b;
        }
    }
    EXPECT_EQ(win1252_to_utf8("Jo\x81o \x8D\x8F\x90\x9D fim"),
              "Jo\uFFFDo \uFFFD\uFFFD\uFFFD\uFFFD fim");
    EXPECT_EQ(win1252_to_utf8("S\xE3o \xA0\xFF"), "São \u00A0ÿ");
}

TEST(Unicode, Rules) {
    EXPECT_EQ(strip("\u00a0\t x y \u2003\n"), "x y");
    EXPECT_TRUE(contains_space("a\u2009b"));
    EXPECT_FALSE(contains_space("ab"));
    EXPECT_EQ(title_case("joão da SILVA-souza"), "João Da Silva-Souza");
    EXPECT_EQ(drop_invalid_utf8("a\xff\xfe"
                                "b\xc3\xa7"),
              "abç");
    EXPECT_EQ(prefix("ação", 2), "aç");
    EXPECT_TRUE(is_digit(U'٣'));
    EXPECT_FALSE(is_alpha(U'1'));
}

// ASCII text takes a shorter path; a letter beyond ASCII sends the same text down the
// general one, and both must agree for every ASCII byte.
TEST(Unicode, AsciiTextAsTheGeneralPath) {
    const auto trocar = [](std::string s, std::string_view de) {
        for (auto i = s.find(de); i != s.npos; i = s.find(de)) s.replace(i, de.size(), "x");
        return s;
    };
    const auto geral = [&](std::string s) { return trocar(std::move(s), "é"); };
    for (int b = 0; b < 0x80; ++b) {
        const std::string c(1, static_cast<char>(b));
        const std::string ascii = c + "x" + c, misto = c + "é" + c;
        EXPECT_EQ(strip(ascii), geral(strip(misto))) << b;
        EXPECT_EQ(lstrip(ascii), geral(lstrip(misto))) << b;
        EXPECT_EQ(rstrip(ascii), geral(rstrip(misto))) << b;
        EXPECT_EQ(lower("Q" + c + "Z") + "é", lower("Q" + c + "ZÉ")) << b;
        EXPECT_EQ(win1252_to_utf8(ascii), ascii) << b;
        EXPECT_EQ(latin1_to_utf8(ascii), ascii) << b;
        EXPECT_EQ(utf8_to_win1252(ascii), trocar(utf8_to_win1252(misto), "\xE9")) << b;
        EXPECT_EQ(drop_invalid_utf8(ascii), geral(drop_invalid_utf8(misto))) << b;
        EXPECT_EQ(json_compact(Json(ascii)), trocar(json_compact(Json(misto)), "\\u00e9")) << b;
        EXPECT_EQ(json_compact(Json(ascii), Ascii::keep),
                  geral(json_compact(Json(misto), Ascii::keep)))
            << b;
    }
    EXPECT_EQ(json_compact(Json(std::string("\"\\\n\x01\x7f", 5))), R"("\"\\\n\u0001)"
                                                                    "\x7f\"");
    EXPECT_EQ(strip(" \x1c\x1f Ana@Ex.com\t\r\n"), "Ana@Ex.com");
    EXPECT_EQ(lower(" Ana@EX.com "), " ana@ex.com ");
    EXPECT_EQ(win1252_to_utf8(std::string("a\0b\x7f", 4)), std::string("a\0b\x7f", 4));
    EXPECT_EQ(win1252_to_utf8("R$ 10 \x80 S\xE3o"), "R$ 10 € São");
    EXPECT_TRUE(is_ascii(""));
    EXPECT_FALSE(is_ascii("abcdefghijklmnopqrstuvwxyz0123456789\xC3\xA9"));
}

TEST(Decimal, HalfEvenCentsAndText) {
    struct Case {
        const char* in;
        const char* cents;
    } cases[] = {{"153.125", "153.12"},
                 {"153.135", "153.14"},
                 {"1.625", "1.62"},
                 {"2.675", "2.68"},
                 {"-1.005", "-1.00"},
                 {"0", "0.00"},
                 {"0.005", "0.00"},
                 {"0.015", "0.02"},
                 {"12345678901234567890.125", "12345678901234567890.12"}};
    for (const auto& c : cases) {
        EXPECT_EQ(decimal_text(*parse_decimal(c.in), 2), c.cents) << c.in;
    }
    EXPECT_EQ(decimal_text(*parse_decimal("100.50")), "100.5");
    EXPECT_EQ(decimal_text(Decimal(0)), "0");
    EXPECT_EQ(*decimal_from_json(Json::parse("53.5")) + *decimal_from_json(Json("50.00")),
              *parse_decimal("103.5"));
    EXPECT_EQ(*decimal_from_json(Json::parse("0.1")) * 3, *parse_decimal("0.3"));
    EXPECT_FALSE(parse_decimal("12a").has_value());
    EXPECT_EQ(*parse_decimal("0e999999999999"), 0);
    EXPECT_FALSE(decimal_from_json(Json()).has_value());
}

TEST(Decimal, ExponentsBeyondTheBoundAreOurOwnError) {
    // Every JSON number still reads; "1e1000000" once took minutes to write out to cents.
    for (const char* ok :
         {"1e400", "1.7976931348623157e308", "5e-324", "0.001e-397", "-1e+400", "123456e395"}) {
        EXPECT_TRUE(parse_decimal(ok).has_value()) << ok;
    }
    for (const char* fora : {"1e1000000", "1e999999999999", "1e-1000000", "1e401", "10e400",
                             "0.01e-399", "-1e99999999999999999999999"}) {
        try {
            parse_decimal(fora);
            ADD_FAILURE() << fora;
        } catch (const ErroDecimal& e) {
            EXPECT_NE(std::string(e.what()).find("numero fora do intervalo"), std::string::npos);
        }
    }
    const std::string longo = "1" + std::string(1000000, '0');
    EXPECT_THROW(parse_decimal(longo), ErroDecimal);
    EXPECT_THROW(decimal_from_json(Json("1e1000000")), ErroDecimal);
}

TEST(Clock, CalendarAndSeam) {
    EXPECT_EQ(weekday({2026, 12, 25}), 4);  // a Friday
    EXPECT_EQ(iso(add_days({2024, 2, 28}, 1)), "2024-02-29");
    EXPECT_EQ(days_between({2026, 1, 1}, {2026, 3, 1}), 59);
    EXPECT_FALSE(parse_iso_date("2026-02-30").has_value());
    EXPECT_FALSE(parse_iso_date("2026-2-03").has_value());
    set_clock([] { return DateTime{{2026, 3, 7}, 14, 5, 9, 42}; });
    EXPECT_EQ(format_time(local_now(), "%Y-%m-%d %H:%M:%S.%f %d/%m"),
              "2026-03-07 14:05:09.000042 07/03");
    set_clock({});
    EXPECT_GT(local_now().date.year, 2000);
}

TEST(Clock, UtcOffsetOfTheMachinesZone) {
    // The tests run with the machine's zone; a whole number of quarter hours either way.
    const int offset = utc_offset_minutes(local_now());
    EXPECT_EQ(offset % 15, 0);
    EXPECT_LE(std::abs(offset), 14 * 60);
}

TEST(Files, SaveSurvivesAReaderHoldingTheFile) {
    const fs::path dir =
        fs::temp_directory_path() / ("tervane_files_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    const fs::path alvo = dir / utf8_path("configuração.json");
    write_file(alvo, "antes");
    {
        // The service reading the settings while the window saves them.
        std::ifstream leitor(alvo, std::ios::binary);
        ASSERT_TRUE(leitor);
        std::thread fecha([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            leitor.close();
        });
        EXPECT_NO_THROW(write_file(alvo, "depois"));
        fecha.join();
    }
    EXPECT_EQ(read_file(alvo), "depois");
    EXPECT_EQ(utf8_name(alvo.filename()), "configuração.json");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    try {
        read_file(dir / utf8_path("não_existe.json"));
        ADD_FAILURE() << "read a missing file";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("não_existe.json"), std::string::npos) << e.what();
    }
    // Bytes as they are, line ends and a DOS end-of-file mark among them; a folder is not an
    // empty file.
    std::string bytes;
    for (int i = 0; i < 256 * 40; ++i) bytes += static_cast<char>(i % 256);
    write_file(alvo, bytes);
    EXPECT_EQ(read_file(alvo), bytes);
    EXPECT_THROW(read_file(dir), std::runtime_error);
    fs::remove_all(dir);
}
