// Reminder settings and the start mark.
#include <gtest/gtest.h>

#include "agent/config/ajustes.h"
#include "agent/pasta_temp.h"
#include "common/clock.h"
#include "common/files.h"
#include "reminders/config.h"
#include "reminders/email.h"

using namespace tervane::reminders;
using tervane::common::Date;
using tervane::common::DateTime;
using tervane::common::Json;
using tervane::testing::ler;
using tervane::testing::PastaTemp;

namespace {

Cliente com_lembretes(Json lembretes) {
    return Json{{"nome", "Loja"}, {"lembretes", std::move(lembretes)}};
}

TEST(CfgLembretes, DefaultsForAnAbsentNullOrEmptyObject) {
    for (const Cliente& cli :
         {Json{{"nome", "x"}}, com_lembretes(nullptr), com_lembretes(Json::object())}) {
        const auto cfg = cfg_lembretes(cli);
        EXPECT_EQ(cfg["ativo"], false);
        EXPECT_EQ(cfg["cadencia"], Json({-3, 0, 1, 7, 15}));
        EXPECT_EQ(cfg["canais"], Json({"email", "whatsapp"}));
        EXPECT_EQ(cfg["assinatura"], tervane::config::ajuste("ASSINATURA"));
        EXPECT_EQ(cfg["cap_wa_dia"], 10);
        EXPECT_EQ(cfg["cap_email_dia"], 60);
        EXPECT_EQ(cfg["max_atraso_dias"], 25);
        EXPECT_EQ(cfg["whatsapp"], Json({{"modo", "qr"}}));
        EXPECT_FALSE(cfg.contains("email"));
        EXPECT_FALSE(cfg.contains("desde"));
        EXPECT_FALSE(cfg.contains("fonte"));
    }
}

TEST(CfgLembretes, CadenceMadeWholeAndSortedWithDuplicatesKept) {
    const std::pair<Json, Json> casos[] = {
        {Json::array({15, -3, "0"}), Json({-3, 0, 15})},
        {Json::array({7, 7}), Json({7, 7})},
        {Json::array({2.9, -2.9, " -1 ", "+4"}), Json({-2, -1, 2, 4})},
        {Json::array(), Json::array()},
    };
    for (const auto& [entrada, saida] : casos) {
        EXPECT_EQ(cfg_lembretes(com_lembretes({{"cadencia", entrada}}))["cadencia"], saida)
            << entrada.dump();
        EXPECT_EQ(cadencia(cfg_lembretes(com_lembretes({{"cadencia", entrada}}))),
                  saida.get<std::vector<int>>());
    }
}

TEST(CfgLembretes, BadCadenceEntryFailsNamingIt) {
    for (const Json& ruim :
         {Json("7 dias"), Json(true), Json::object(), Json(nullptr), Json("1.5"), Json(1e12)}) {
        try {
            cfg_lembretes(com_lembretes({{"cadencia", Json::array({0, ruim})}}));
            ADD_FAILURE() << "aceitou " << ruim.dump();
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("lembretes.cadencia"), std::string::npos);
            EXPECT_NE(std::string(e.what()).find(ruim.dump()), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(cfg_lembretes(com_lembretes({{"cadencia", 7}})), std::runtime_error);
    EXPECT_THROW(cfg_lembretes(com_lembretes("sim")), std::runtime_error);
}

// clientes.json as the configuration window saves a first client with reminders on; the
// password in the clear, since the window's protected form only reads back on its machine.
std::string arquivo_da_janela() {
    std::string t = tervane::common::read_file(std::filesystem::path(TERVANE_TEST_DATA) /
                                               "clientes_janela.json");
    for (const auto& [marca, valor] :
         {std::pair{"@DATABASE@", "/dados/LOJA.FDB"}, std::pair{"@PASSWORD@", "masterkey"},
          std::pair{"@API_URL@", "http://127.0.0.1:9/v1/messages"}}) {
        t.replace(t.find(marca), std::string_view(marca).size(), valor);
    }
    return t;
}

// The entries of clientes.json with this text, read as the programs read them.
std::vector<Cliente> lidos(const std::string& texto) {
    PastaTemp p;
    p.escrever("clientes.json", texto);
    return tervane::config::carregar_clientes(p.dir, p.dir);
}

TEST(CfgLembretes, TheWindowsFileReadsBackWithItsDefaults) {
    const auto clientes = lidos(arquivo_da_janela());
    ASSERT_EQ(clientes.size(), 1u);
    const auto cfg = cfg_lembretes(clientes[0]);
    EXPECT_EQ(cadencia(cfg), (std::vector<int>{-3, 0, 1, 7, 15}));
    EXPECT_EQ(cfg["ativo"], true);
    EXPECT_EQ(cfg["canais"], Json({"email", "whatsapp"}));
    EXPECT_EQ(cfg["cap_wa_dia"], 10);
    EXPECT_EQ(cfg["cap_email_dia"], 60);
    EXPECT_EQ(cfg["max_atraso_dias"], 25);
    EXPECT_EQ(cfg["whatsapp"]["modo"], "api");
    EXPECT_EQ(_email_cfg(cfg)["modo"], "brevo");
    EXPECT_EQ(_email_cfg(cfg)["porta"], 2525);
}

TEST(CfgLembretes, WholeNumbersInEveryFormAPersonWrites) {
    const auto clientes = lidos(R"([{"nome": "Loja", "lembretes": {
        "cadencia": [7.0, 0, -3, " 15", 2.9], "cap_wa_dia": 0, "cap_email_dia": 3.0,
        "max_atraso_dias": "30", "email": {"modo": "vm_email", "host": "127.0.0.1", "porta": 2526}}},
        {"nome": "Outra", "lembretes": {"cap_wa_dia": null, "max_atraso_dias": 3650,
                                        "cap_email_dia": 100000, "email": {"porta": "587"}}}])");
    ASSERT_EQ(clientes.size(), 2u);
    const auto cfg = cfg_lembretes(clientes[0]);
    EXPECT_EQ(cadencia(cfg), (std::vector<int>{-3, 0, 2, 7, 15}));
    EXPECT_EQ(cfg["cap_wa_dia"], 0);  // stops the channel
    EXPECT_EQ(cfg["cap_email_dia"], 3);
    EXPECT_EQ(cfg["max_atraso_dias"], 30);
    EXPECT_EQ(_email_cfg(cfg)["porta"], 2526);
    const auto outra = cfg_lembretes(clientes[1]);
    EXPECT_EQ(outra["cap_wa_dia"], 10);
    EXPECT_EQ(outra["cap_email_dia"], 100000);
    EXPECT_EQ(outra["max_atraso_dias"], 3650);
    EXPECT_EQ(_email_cfg(outra)["porta"], 587);
}

TEST(CfgLembretes, OutOfRangeNumbersAreRefusedNamingFileClientKeyAndRange) {
    const std::pair<const char*, const char*> casos[] = {
        {R"("cap_email_dia": 2147483648)",
         R"("lembretes.cap_email_dia" deve ser um numero inteiro de 0 a 100000, veio 2147483648)"},
        {R"("cap_email_dia": 3000000000)",
         R"("lembretes.cap_email_dia" deve ser um numero inteiro de 0 a 100000, veio 3000000000)"},
        {R"("cap_email_dia": 100001)",
         R"("lembretes.cap_email_dia" deve ser um numero inteiro de 0 a 100000, veio 100001)"},
        {R"("cap_wa_dia": -1)",
         R"("lembretes.cap_wa_dia" deve ser um numero inteiro de 0 a 100000, veio -1)"},
        {R"("cap_wa_dia": 2.5)",
         R"("lembretes.cap_wa_dia" deve ser um numero inteiro de 0 a 100000, veio 2.5)"},
        {R"("cap_wa_dia": "dez")",
         R"("lembretes.cap_wa_dia" deve ser um numero inteiro de 0 a 100000, veio "dez")"},
        {R"("cap_wa_dia": true)",
         R"("lembretes.cap_wa_dia" deve ser um numero inteiro de 0 a 100000, veio true)"},
        {R"("max_atraso_dias": 3000000000)",
         R"("lembretes.max_atraso_dias" deve ser um numero inteiro de 0 a 3650, veio 3000000000)"},
        {R"("max_atraso_dias": -1)",
         R"("lembretes.max_atraso_dias" deve ser um numero inteiro de 0 a 3650, veio -1)"},
        {R"("cadencia": [0, 3651])",
         R"("lembretes.cadencia" deve ser um numero inteiro de -3650 a 3650, veio 3651)"},
        {R"("cadencia": [-3651.5])",
         R"("lembretes.cadencia" deve ser um numero inteiro de -3650 a 3650, veio -3651.5)"},
        {R"("cadencia": [18446744073709551615])",
         R"("lembretes.cadencia" deve ser um numero inteiro de -3650 a 3650, veio 18446744073709551615)"},
        {R"("email": {"porta": 65536})",
         R"("lembretes.email.porta" deve ser um numero inteiro de 1 a 65535, veio 65536)"},
        {R"("email": {"porta": "25 ou 587"})",
         R"("lembretes.email.porta" deve ser um numero inteiro de 1 a 65535, veio "25 ou 587")"},
    };
    for (const auto& [chave, esperado] : casos) {
        const auto clientes =
            lidos(std::string(R"([{"nome": "Loja Ç", "lembretes": {)") + chave + "}}]");
        try {
            cfg_lembretes(clientes.at(0));
            ADD_FAILURE() << "aceitou " << chave;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(),
                      std::string("clientes.json: cliente 'Loja Ç': a chave ") + esperado);
        }
    }
}

TEST(CfgLembretes, ClientHolidaysAreRealDaysOrRefused) {
    const auto clientes = lidos(
        R"([{"nome": "Loja", "lembretes": {"feriados": ["2027-07-16", " 2027-01-25 "]}},
            {"nome": "Loja", "lembretes": {"feriados": null}}, {"nome": "Loja"}])");
    const auto cfg = cfg_lembretes(clientes.at(0));
    EXPECT_EQ(cfg["feriados"], Json({"2027-07-16", "2027-01-25"}));
    const tervane::common::Feriados esperado = {{2027, 7, 16}, {2027, 1, 25}};
    EXPECT_EQ(feriados(cfg), esperado);
    EXPECT_EQ(tervane::config::feriados_locais(clientes.at(0)), esperado);
    for (size_t i = 1; i < clientes.size(); ++i) {
        EXPECT_TRUE(feriados(cfg_lembretes(clientes.at(i))).empty());
        EXPECT_TRUE(tervane::config::feriados_locais(clientes.at(i)).empty());
    }
    // The value of "feriados" and what the message says came.
    const std::pair<const char*, const char*> casos[] = {
        {R"(["2027-07-16", "2027-02-30"])", R"("2027-02-30")"},
        {R"(["16/07/2027"])", R"("16/07/2027")"},
        {R"(["2027-7-16"])", R"("2027-7-16")"},
        {R"([20270716])", "20270716"},
        {R"([""])", R"("")"},
        {R"([["2027-07-16"]])", R"(["2027-07-16"])"},
        {R"("2027-07-16")", R"("2027-07-16")"},
        {R"({"dia": "2027-07-16"})", R"({"dia": "2027-07-16"})"},
    };
    for (const auto& [valor, veio] : casos) {
        const auto cli =
            lidos(std::string(R"([{"nome": "Loja Ç", "lembretes": {"feriados": )") + valor + "}}]")
                .at(0);
        const std::string msg =
            std::string(R"(clientes.json: cliente 'Loja Ç': a chave "lembretes.feriados" deve )"
                        R"(ser uma lista de datas "AAAA-MM-DD", veio )") +
            veio;
        for (const auto ler : {+[](const Cliente& c) { cfg_lembretes(c); },
                               +[](const Cliente& c) { tervane::config::feriados_locais(c); }}) {
            try {
                ler(cli);
                ADD_FAILURE() << "aceitou " << valor;
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(e.what(), msg) << valor;
            }
        }
    }
}

TEST(CfgLembretes, ChannelAliasesAndModo) {
    struct Caso {
        Json canais, whatsapp, canais_saida, modo;
    } casos[] = {
        {{"whatsapp_cloud", "email", "whatsapp"}, nullptr, {"whatsapp", "email"}, "waba"},
        {{"whatsapp_gateway"}, nullptr, {"whatsapp"}, "qr"},
        {{"email", "whatsapp_gateway", "whatsapp_cloud"}, nullptr, {"email", "whatsapp"}, "qr"},
        {{"whatsapp_cloud"}, {{"modo", "api"}}, {"whatsapp"}, "api"},
        {{"whatsapp_cloud"}, {{"modo", ""}}, {"whatsapp"}, ""},  // present, even empty, stays
        {{"sms", "email", "sms"}, nullptr, {"sms", "email"}, "qr"},
        {Json::array(), nullptr, Json::array(), "qr"},
    };
    for (const auto& c : casos) {
        Json lembretes = {{"canais", c.canais}};
        if (!c.whatsapp.is_null()) lembretes["whatsapp"] = c.whatsapp;
        const auto cli = com_lembretes(lembretes);
        const auto cfg = cfg_lembretes(cli);
        EXPECT_EQ(cfg["canais"], c.canais_saida) << c.canais.dump();
        EXPECT_EQ(cfg["whatsapp"]["modo"], c.modo) << c.canais.dump();
        EXPECT_EQ(cli["lembretes"], lembretes);  // the client is not changed
    }
}

TEST(CfgLembretes, OtherKeysPassThroughInOrder) {
    const auto cfg = cfg_lembretes(com_lembretes(
        {{"zeta", {1, 2}}, {"ativo", true}, {"email", {{"modo", "brevo"}}}, {"fonte", "Arvedo"}}));
    EXPECT_EQ(cfg.begin().key(), "zeta");
    EXPECT_EQ(cfg["zeta"], Json({1, 2}));
    EXPECT_EQ(cfg["ativo"], true);
    EXPECT_EQ(cfg["email"], Json({{"modo", "brevo"}}));
    EXPECT_EQ(cfg["fonte"], "Arvedo");
}

TEST(MarcoInicio, FileNames) {
    const std::pair<const char*, const char*> casos[] = {
        {"Loja São João/Centro", "lembretes_marco_Loja_São_João_Centro.txt"},
        {"", "lembretes_marco_cliente.txt"},
        {"a_b-c.d 1", "lembretes_marco_a_b_c_d_1.txt"},
        {"../x", "lembretes_marco____x.txt"},
        {"Ação№7", "lembretes_marco_Ação_7.txt"},
    };
    for (const auto& [nome, arquivo] : casos) EXPECT_EQ(_arquivo_marco(nome), arquivo);
    EXPECT_EQ(nome_cliente(Json{{"nome", ""}}), "cliente");
    EXPECT_EQ(nome_cliente(Json::object()), "cliente");
}

class Marco : public ::testing::Test {
protected:
    void SetUp() override {
        tervane::common::set_clock([this] { return DateTime{hoje, 10, 0, 0, 0}; });
    }
    void TearDown() override { tervane::common::set_clock({}); }
    Date hoje{2025, 3, 15};
    PastaTemp pasta;
    Cliente cli = Json{{"nome", "Loja São João/Centro"}};
    std::filesystem::path arquivo() const {
        return pasta.dir / "lembretes_marco_Loja_São_João_Centro.txt";
    }
};

TEST_F(Marco, FirstRunWritesTodayOnceAndLaterRunsKeepIt) {
    const auto cfg = cfg_lembretes(cli);
    EXPECT_EQ(marco_inicio(cli, cfg, pasta.dir), hoje);
    EXPECT_EQ(ler(arquivo()), "2025-03-15");
    hoje = {2025, 4, 2};
    EXPECT_EQ(marco_inicio(cli, cfg, pasta.dir), (Date{2025, 3, 15}));
    EXPECT_EQ(ler(arquivo()), "2025-03-15");
}

TEST_F(Marco, DesdeWinsAndABadFileIsReplaced) {
    EXPECT_EQ(marco_inicio(cli, cfg_lembretes(Json{{"lembretes", {{"desde", " 2024-12-01x "}}}}),
                           pasta.dir),
              (Date{2024, 12, 1}));
    EXPECT_FALSE(std::filesystem::exists(arquivo()));
    pasta.escrever(arquivo().filename(), "  2025-01-10\r\n");
    EXPECT_EQ(
        marco_inicio(cli, cfg_lembretes(Json{{"lembretes", {{"desde", "ontem"}}}}), pasta.dir),
        (Date{2025, 1, 10}));
    pasta.escrever(arquivo().filename(), "2025-02-30");
    EXPECT_EQ(marco_inicio(cli, cfg_lembretes(cli), pasta.dir), hoje);
    EXPECT_EQ(ler(arquivo()), "2025-03-15");
}

TEST_F(Marco, AFolderThatCannotBeWrittenStillGivesToday) {
    EXPECT_EQ(marco_inicio(cli, cfg_lembretes(cli), pasta.dir / "nao" / "existe"), hoje);
}

}  // namespace
