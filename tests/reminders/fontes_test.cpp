// The candidate query against a real ERP database.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "banco_teste.h"
#include "reminders/fontes.h"

using namespace tervane::reminders;
using tervane::common::Date;
using tervane::common::DateTime;
using tervane::common::Json;

namespace {

class Fontes : public ::testing::Test {
protected:
    void SetUp() override {
        banco.isql(
            "insert into TB_CONTA_BANCARIA (CBC_EMPRESA, CBC_CONTA, CBC_BANCO) values "
            "(1, 'C6', '336');\n"
            "insert into TB_CONTA_BANCARIA (CBC_EMPRESA, CBC_CONTA, CBC_BANCO) values "
            "(1, 'INTER', '077');\n"
            "insert into TB_CONTA_BANCARIA (CBC_EMPRESA, CBC_CONTA, CBC_BANCO) values "
            "(1, 'ITAU', '341');\n"
            "insert into TB_CONTA_BANCARIA (CBC_EMPRESA, CBC_CONTA, CBC_BANCO) values "
            "(2, 'C6', '336');\n"
            "insert into TB_PESSOA (PES_ID, PES_CNPJ_CPF, PES_EMAIL, PES_CELULAR, PES_TELEFONE) "
            "values (7, '12.345.678/0001-90', 'pessoa@ex.com', '(11) 98888-7777', '1133334444');\n"
            "insert into TB_PESSOA (PES_ID, PES_CNPJ_CPF, PES_EMAIL, PES_CELULAR) "
            "values (9, '111.222.333-44', 'segunda@ex.com', '21977776666');\n"
            "insert into TB_PESSOA (PES_ID, PES_CNPJ_CPF, PES_EMAIL, PES_CELULAR) "
            "values (8, '111.222.333-44', 'primeira@ex.com', '21966665555');\n");
        // emp, id, status, account, due, pix, line, document, CNPJ, e-mail
        boleto(1, 10, "E", "C6", "2025-03-20", "'  00020126PIX  '", "NULL", "'NF 00123/1'",
               "'12.345.678/0001-90'", "NULL");
        boleto(1, 11, "E", "INTER", "2025-03-10", "NULL", "'34191.09008 61207'", "'1520'",
               "'12.345.678/0001-90'", "'proprio@ex.com'");
        boleto(1, 12, "E", "ITAU", "2025-03-10", "'pix'", "NULL", "'x'", "NULL", "NULL");
        boleto(1, 13, "B", "C6", "2025-03-10", "'pix'", "NULL", "'x'", "NULL", "NULL");
        boleto(1, 14, "A", "INTER", "2025-03-10", "'pix'", "NULL", "'x'", "NULL", "NULL");
        boleto(1, 15, "E", "C6", "2025-03-10", "''", "NULL", "'sem'", "NULL", "NULL");
        boleto(1, 16, "E", "C6", "2020-01-01", "NULL", "'.-.'", "NULL", "'999'", "''");
        boleto(1, 17, "E", "INTER", "2025-03-20", "NULL", "'1'", "'dup'", "'111.222.333-44'", "''");
        boleto(2, 18, "E", "C6", "2025-03-20", "'outra'", "NULL", "'e2'", "NULL", "NULL");
        boleto(2, 11, "E", "INTER", "2025-03-20", "'conta de outra empresa'", "NULL", "'e2'",
               "NULL", "NULL");
    }

    void boleto(int emp, int id, const char* status, const char* conta, const char* venc,
                const char* pix, const char* linha, const char* doc, const char* cnpj,
                const char* email) {
        banco.isql(fmt::format(
            "insert into TB_BOLETO (BOL_EMPRESA, BOL_ID, BOL_STATUS, BOL_CONTA, "
            "BOL_DT_VENCIMENTO, BOL_PIX_COPIA_COLA, BOL_LINHA_DIGITAVEL, BOL_DOCUMENTO, "
            "BOL_SACADO_NOME, BOL_SACADO_CNPJ_CPF, BOL_VALOR_DOCUMENTO, BOL_EMAIL, "
            "BOL_DT_LANCAMENTO) values ({}, {}, '{}', '{}', '{}', {}, {}, {}, 'PAGADOR {}', "
            "{}, 1234.50, {}, '2025-02-01 08:30:00');",
            emp, id, status, conta, venc, pix, linha, doc, id, cnpj, email));
    }

    tervane::erp::teste::BancoTeste banco;
};

TEST_F(Fontes, IssuedBoletosOfBothBanksByDueDateThenId) {
    auto con = tervane::erp::connect(banco.conexao());
    std::vector<tervane::notify::Candidato> lista;
    for (const auto& c : candidatos(con)) lista.push_back(completo(c));
    std::vector<std::string> ids;
    for (const auto& c : lista) ids.push_back(fmt::format("{}:{}", *c.emp, *c.bid));
    // Overdue boletos stay; other banks, other statuses and no payment form drop out; the
    // boleto whose CNPJ has two person rows comes once.
    EXPECT_EQ(ids, (std::vector<std::string>{"1:16", "1:11", "1:10", "1:17", "2:18"}));

    const auto& pix = lista[2];
    EXPECT_EQ(pix.doc, "NF 00123/1");
    EXPECT_EQ(pix.nome, "PAGADOR 10");
    EXPECT_EQ(pix.doc_cli, "12.345.678/0001-90");
    EXPECT_EQ(pix.valor, tervane::common::parse_decimal("1234.50"));
    EXPECT_EQ(pix.venc, (Date{2025, 3, 20}));
    EXPECT_EQ(pix.pix, "  00020126PIX  ");
    EXPECT_EQ(pix.linha, "");  // null comes as empty text
    EXPECT_EQ(pix.email, "pessoa@ex.com");
    EXPECT_EQ(pix.cel, "(11) 98888-7777");
    EXPECT_EQ(pix.tel, "1133334444");
    ASSERT_TRUE(pix.lancamento);
    EXPECT_EQ(std::get<DateTime>(*pix.lancamento), (DateTime{{2025, 2, 1}, 8, 30, 0, 0}));

    EXPECT_EQ(lista[1].email, "proprio@ex.com");  // the boleto's own e-mail wins
    EXPECT_EQ(lista[1].pix, "");
    EXPECT_EQ(lista[1].linha, "34191.09008 61207");
    EXPECT_EQ(lista[0].linha, ".-.");  // passes the query; no payment form later
    EXPECT_EQ(lista[0].doc, std::nullopt);
    EXPECT_EQ(lista[0].email, std::nullopt);  // empty BOL_EMAIL, no person
    EXPECT_EQ(lista[0].cel, std::nullopt);
    EXPECT_EQ(lista[3].email, "primeira@ex.com");  // the lowest PES_ID of the CNPJ
    EXPECT_EQ(lista[3].cel, "21966665555");
}

// Two companies' boletos with the same id and due date, whose payer has two person rows:
// each company's boleto comes once, with the first person's contacts.
TEST_F(Fontes, SameIdInTwoCompaniesComesOnceEach) {
    boleto(2, 17, "E", "C6", "2025-03-20", "'pix 2'", "NULL", "'e2'", "'111.222.333-44'", "NULL");
    auto con = tervane::erp::connect(banco.conexao());
    const auto lista = candidatos(con);
    std::vector<std::string> ids;
    for (const auto& c : lista) {
        ids.push_back(
            fmt::format("{}:{} {}", *c.emp, *c.bid, texto(c, Texto::email).value_or("-")));
    }
    EXPECT_EQ(ids,
              (std::vector<std::string>{"1:16 -", "1:11 proprio@ex.com", "1:10 pessoa@ex.com",
                                        "1:17 primeira@ex.com", "2:17 primeira@ex.com", "2:18 -"}));
}

TEST_F(Fontes, ArvedoSourceByItsKeyReadsTheClientsErp) {
    const auto c = banco.conexao();
    const Json cli = {{"nome", "Loja Centro"},  {"host", c.host},
                      {"database", c.database}, {"user", c.user},
                      {"password", c.password}, {"lembretes", {{"fonte", "ArVeDo"}}}};
    EXPECT_EQ(_fonte(cli), &fonte_arvedo);
    const auto lista = _fonte(cli)(cli);
    ASSERT_EQ(lista.size(), 5u);
    EXPECT_EQ(lista[2].bid, 10);
    EXPECT_EQ(texto(lista[2], Texto::doc), "NF 00123/1");
    EXPECT_EQ(lista[4].emp, 2);
}

TEST(Fonte, TableAndTheUnavailableSource) {
    EXPECT_EQ(_fonte(Json::object()), &fonte_arvedo);
    EXPECT_EQ(_fonte(Json{{"lembretes", {{"fonte", "outra"}}}}), &fonte_arvedo);
    EXPECT_EQ(_fonte(Json{{"lembretes", {{"fonte", "ERPVelmora"}}}}), &fonte_erpvelmora);
    EXPECT_EQ(FONTES.size(), 2u);
    try {
        fonte_erpvelmora(Json::object());
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "fonte_erpvelmora: Fase 2 — API do ERP_VELMORA GET /cobrancas/abertas");
    }
}

TEST(Fonte, AnUnreachableErpFailsToTheCaller) {
    const Json cli = {{"host", "127.0.0.1"},
                      {"database", "/nao/existe.fdb"},
                      {"user", "SYSDBA"},
                      {"password", "x"}};
    EXPECT_THROW(fonte_arvedo(cli), std::exception);
}

}  // namespace
