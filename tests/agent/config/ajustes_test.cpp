#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "agent/config/ajustes.h"

namespace fs = std::filesystem;
using namespace tervane::config;

namespace {

fs::path pasta_com(const std::string& conteudo) {
    const fs::path dir =
        fs::temp_directory_path() / ("ajustes_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    if (!conteudo.empty()) std::ofstream(dir / "ajustes.json") << conteudo;
    return dir;
}

}  // namespace

TEST(Ajustes, FactoryValuesWithoutFile) {
    carregar_ajustes(pasta_com(""));
    EXPECT_EQ(hosts()["336"]["H"], "https://baas-api-sandbox.c6bank.info");
    EXPECT_EQ(hosts()["077"]["P"], "https://cdpj.partners.bancointer.com.br");
    EXPECT_EQ(ajuste("SENHA_PADRAO_BANCO"), "masterkey");
    EXPECT_EQ(ajuste("ASSINATURA"), ajuste("CONTATO"));
    EXPECT_EQ(ajuste("CA_BUNDLE"), "");
    EXPECT_THROW(ajuste("NAO_EXISTE"), std::logic_error);
}

TEST(Ajustes, OverridesKeepTheRest) {
    carregar_ajustes(
        pasta_com("\xEF\xBB\xBF{\"HOSTS\": {\"336\": {\"H\": \"https://127.0.0.1:9443\", \"P\": "
                  "\"https://127.0.0.1:9443\"}},"
                  " \"GW_PORT_SSH\": 2200, \"CONTATO\": \"Duvidas, pode chamar no numero 1 - X\", "
                  "\"GW_HOST\": null,"
                  " \"outra\": 1}"));
    EXPECT_EQ(hosts()["336"]["H"], "https://127.0.0.1:9443");
    EXPECT_EQ(hosts()["077"]["H"], "https://cdpj-sandbox.partners.uatinter.co");
    EXPECT_EQ(ajuste("GW_PORT_SSH"), "2200");
    EXPECT_EQ(ajuste("GW_HOST"), "gw.velmora.com.br");
    EXPECT_EQ(ajuste("ASSINATURA"), "Duvidas, pode chamar no numero 1 - X");
}

TEST(Ajustes, InvalidFileNamesItself) {
    for (const char* bad : {"{nao json", "[1, 2]", "{\"HOSTS\": 3}", "{\"HOSTS\": {\"336\": 1}}",
                            "{\"HOSTS\": {\"336\": {\"H\": 5}}}",
                            "{\"HOSTS\": {\"077\": {\"P\": [\"https://x\"]}}}"}) {
        const auto dir = pasta_com(bad);
        try {
            carregar_ajustes(dir);
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find((dir / "ajustes.json").string()),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(Ajustes, GatewayPortInEveryFormAPersonWritesOrARefusalNamingTheRange) {
    const std::pair<const char*, const char*> aceitas[] = {{"2200", "2200"},
                                                           {"2200.0", "2200"},
                                                           {"\" 2200 \"", "2200"},
                                                           {"65535", "65535"},
                                                           {"null", "2222"}};
    for (const auto& [valor, porta] : aceitas) {
        carregar_ajustes(pasta_com(std::string("{\"GW_PORT_SSH\": ") + valor + "}"));
        EXPECT_EQ(ajuste("GW_PORT_SSH"), porta) << valor;
    }
    for (const char* valor : {"0", "65536", "3000000000", "22.5", "\"22 ou 2222\"", "true"}) {
        const auto dir = pasta_com(std::string("{\"GW_PORT_SSH\": ") + valor + "}");
        try {
            carregar_ajustes(dir);
            ADD_FAILURE() << valor;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), "ajustes invalidos em " + (dir / "ajustes.json").string() +
                                    ": a chave \"GW_PORT_SSH\" deve ser um numero inteiro de 1 a "
                                    "65535, veio " +
                                    valor);
        }
    }
    carregar_ajustes(pasta_com(""));
}

TEST(Ajustes, AHostsEntryKeepsTheDefaultOfEachUrlItLacks) {
    carregar_ajustes(
        pasta_com(R"({"HOSTS": {"336": {}, "077": {"H": "https://127.0.0.1:1", "P": null},
                                   "999": {}}})"));
    EXPECT_EQ(hosts()["336"]["H"], "https://baas-api-sandbox.c6bank.info");
    EXPECT_EQ(hosts()["336"]["P"], "https://baas-api.c6bank.info");
    EXPECT_EQ(hosts()["077"]["H"], "https://127.0.0.1:1");
    EXPECT_EQ(hosts()["077"]["P"], "https://cdpj.partners.bancointer.com.br");
    EXPECT_TRUE(hosts()["999"].empty());
    carregar_ajustes(pasta_com(""));
}

TEST(Ajustes, ErpConnectionsAtOnceFromTheFileWithinTheirRange) {
    carregar_ajustes(pasta_com(""));
    EXPECT_EQ(ajuste_inteiro("CONEXOES_ERP"), 4);
    const std::pair<const char*, long long> aceitas[] = {
        {"1", 1}, {"32", 32}, {"8.0", 8}, {"\"6\"", 6}, {"null", 4}};
    for (const auto& [valor, n] : aceitas) {
        carregar_ajustes(pasta_com(std::string("{\"CONEXOES_ERP\": ") + valor + "}"));
        EXPECT_EQ(ajuste_inteiro("CONEXOES_ERP"), n) << valor;
    }
    const auto dir = pasta_com(R"({"CONEXOES_ERP": 0})");
    try {
        carregar_ajustes(dir);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), "ajustes invalidos em " + (dir / "ajustes.json").string() +
                                ": a chave \"CONEXOES_ERP\" deve ser um numero inteiro de 1 a 32, "
                                "veio 0");
    }
    EXPECT_THROW(carregar_ajustes(pasta_com(R"({"CONEXOES_ERP": 33})")), std::runtime_error);
    carregar_ajustes(pasta_com(""));
}
