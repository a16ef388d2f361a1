// An account's configuration read from a real ERP database, and the URL it leads to.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "banco_teste.h"
#include "bancos_sandbox.h"
#include "billing/conta.h"
#include "billing/transporte.h"

using namespace tervane::billing;
using tervane::common::parse_decimal;

namespace {

class Conta : public ::testing::Test {
protected:
    void SetUp() override { sb.reset(); }
    void TearDown() override {
        if (HasFailure()) std::cerr << sb.logs();
    }
    tervane::erp::Connection abrir() { return tervane::erp::connect(banco.conexao()); }

    // One TB_BOLETO_CONF row with the sandbox's certificate; amb "NULL" or a quoted text.
    void conta(const std::string& codigo, const std::string& amb, const char* cert = "c6-client") {
        banco.isql(fmt::format(
            "insert into TB_BOLETO_CONF (BOLC_EMPRESA, BOLC_CONTA, BOLC_AMBIENTE_WS, "
            "BOLC_CLIENT_ID, BOLC_CLIENT_SECRET, BOLC_CERT_FILE_INTER, BOLC_KEY_FILE_INTER) "
            "values (1, '{}', {}, 'cid', 'sec', '{}', '{}');",
            codigo, amb, (sb.certs / (std::string(cert) + ".crt")).string(),
            (sb.certs / (std::string(cert) + ".key")).string()));
    }

    teste::Sandbox& sb = teste::sandbox();
    tervane::erp::teste::BancoTeste banco;
};

TEST_F(Conta, SixteenColumnsInTheirFields) {
    banco.isql(
        "insert into TB_BOLETO_CONF values (4, '0101', '112', 'producao', 'cid-x', 'sec-x', "
        "'C:\\certs\\a.crt', 'C:\\certs\\a.key', '2', 0.0330, 3, '1', 1.5, 0, "
        "'boleto-cobranca.read', '9988', 'v3', 'chave-pix');");
    auto con = abrir();
    const auto c = config_conta(con, 4, "0101", BANCO_INTER);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->empresa, 4);
    EXPECT_EQ(c->conta, "0101");
    EXPECT_EQ(c->banco, "077");
    EXPECT_EQ(c->carteira, "112");
    EXPECT_EQ(c->amb, "P");
    EXPECT_EQ(c->cid, "cid-x");
    EXPECT_EQ(c->csec, "sec-x");
    EXPECT_EQ(c->cert, R"(C:\certs\a.crt)");
    EXPECT_EQ(c->key, R"(C:\certs\a.key)");
    EXPECT_EQ(c->jtipo, "2");
    EXPECT_EQ(c->jval, parse_decimal("0.033"));
    EXPECT_EQ(c->jdias, parse_decimal("3"));
    EXPECT_EQ(c->mtipo, "1");
    EXPECT_EQ(c->mval, parse_decimal("1.5"));
    EXPECT_EQ(c->mdias, parse_decimal("0"));
    EXPECT_EQ(c->scope, "boleto-cobranca.read");
    EXPECT_EQ(c->convenio, "9988");
    EXPECT_EQ(c->versao, "v3");
    EXPECT_EQ(c->host, sb.inter.url_localhost());
    EXPECT_EQ(c->pixkey, "");  // filled by the issue cycle
    EXPECT_FALSE(c->_ctx);

    banco.isql("insert into TB_BOLETO_CONF (BOLC_EMPRESA, BOLC_CONTA) values (4, '0102');");
    const auto vazia = config_conta(con, 4, "0102");
    ASSERT_TRUE(vazia);
    EXPECT_EQ(vazia->banco, "336");
    EXPECT_EQ(vazia->amb, "H");
    EXPECT_EQ(vazia->carteira, "");
    EXPECT_EQ(vazia->jval, std::nullopt);
    EXPECT_EQ(vazia->mdias, std::nullopt);

    EXPECT_EQ(config_conta(con, 4, "9999"), std::nullopt);
    EXPECT_EQ(config_conta(con, 5, "0101"), std::nullopt);
}

TEST_F(Conta, EnvironmentLetterChoosesSandboxOrProductionOverTls) {
    struct Case {
        const char *codigo, *amb, *banco, *letra;
        const teste::Banco* destino;
        bool producao;
    } cases[] = {
        {"p1", "'p'", BANCO_C6, "P", &sb.c6, true},
        {"p2", "'Producao'", BANCO_C6, "P", &sb.c6, true},
        {"h1", "'h'", BANCO_C6, "H", &sb.c6, false},
        {"h2", "'H'", BANCO_C6, "H", &sb.c6, false},
        {"e1", "''", BANCO_C6, "H", &sb.c6, false},
        {"n1", "NULL", BANCO_C6, "H", &sb.c6, false},
        {"x1", "'x'", BANCO_C6, "X", &sb.c6, false},
        {"s1", "' P'", BANCO_C6, " ", &sb.c6, false},
        {"i1", "'P'", BANCO_INTER, "P", &sb.inter, true},
        {"i2", "NULL", BANCO_INTER, "H", &sb.inter, false},
        // a bank without HOSTS gets C6's URLs
        {"b1", "'P'", "001", "P", &sb.c6, true},
        {"b2", "'h'", "001", "H", &sb.c6, false},
    };
    for (const auto& c : cases) conta(c.codigo, c.amb);
    auto con = abrir();
    for (const auto& c : cases) {
        auto cfg = config_conta(con, 1, c.codigo, c.banco);
        ASSERT_TRUE(cfg) << c.codigo;
        EXPECT_EQ(cfg->amb, c.letra) << c.codigo;
        EXPECT_EQ(cfg->host, c.producao ? c.destino->url_localhost() : c.destino->url())
            << c.codigo;
        cfg->_ctx = c6_ctx(*cfg);
        const std::string tok =
            c.banco == std::string(BANCO_INTER) ? token_inter(*cfg) : token_c6(*cfg);
        EXPECT_FALSE(tok.empty());
        const auto pedidos = c.destino->pedidos();
        ASSERT_FALSE(pedidos.empty());
        EXPECT_EQ(pedidos.back()["headers"]["Host"],
                  fmt::format("{}:{}", c.producao ? "localhost" : "127.0.0.1", c.destino->porta))
            << c.codigo;
    }
}

}  // namespace
