// The transport and both adapters against the bank stand-ins, over real mutual TLS.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "bancos_sandbox.h"
#include "billing/c6.h"
#include "billing/cota.h"
#include "billing/inter.h"
#include "billing/regras.h"
#include "billing/transporte.h"
#include "common/clock.h"
#include "common/files.h"
#include "common/output.h"
#include "common/unicode.h"

using namespace tervane::billing;
using namespace tervane::billing::teste;
using tervane::common::parse_decimal;

namespace {

template <typename F>
std::string erro(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(sem erro)";
}

BoletoPendente boleto(long long id = 7) {
    BoletoPendente b;
    b.id = id;
    b.documento = "NF 123";
    b.valor = *parse_decimal("150.00");
    b.vencimento = {2025, 3, 20};
    b.sacado_nome = "João Ação";
    b.sacado_doc = "123.456.789-01";
    b.sacado_end = "Rua das Flores";
    b.sacado_num = "12";
    b.sacado_bairro = "Centro";
    b.sacado_cidade = "Niterói";
    b.sacado_uf = "RJ";
    b.sacado_cep = "24020-000";
    b.sacado_email = " ana@loja.com.br ";
    return b;
}

// A boleto with every optional payer field empty: the adapters' defaults.
BoletoPendente boleto_vazio(const char* valor) {
    BoletoPendente b;
    b.id = 8;
    b.sacado_doc = "12345678000199";
    b.valor = *parse_decimal(valor);
    b.vencimento = {2025, 3, 20};
    return b;
}

void com_encargos(ContaCfg& c) {
    c.mtipo = "2";
    c.mval = parse_decimal("2");
    c.jtipo = "2";
    c.jval = parse_decimal("0.033");
    c.mdias = parse_decimal("5");
}

// The week before the tests' day (their clock stands at 2025-03-10).
const Periodo SEMANA{{2025, 3, 3}, {2025, 3, 10}};

constexpr const char* EVP = "123E4567-E89B-12D3-A456-426614174000";

Json paga_c6(int i, const char* valor, const char* data) {
    return {{"id", "c6-" + std::to_string(i)},
            {"external_reference_id", ext_ref(1, i)},
            {"amount", valor},
            {"status", "PAID"},
            {"payments", Json::array({{{"amount", valor}, {"payment_date", data}}})}};
}

Json recebida_inter(int i) {
    return {{"cobranca",
             {{"codigoSolicitacao", "cod-" + std::to_string(i)},
              {"seuNumero", ext_ref(1, i, REF_CURTA)},
              {"valorNominal", 10.0},
              {"valorTotalRecebido", "10.00"},
              {"situacao", "RECEBIDO"},
              {"dataSituacao", "2025-03-09"},
              {"dataVencimento", "2025-03-20"}}}};
}

class Bancos : public ::testing::Test {
protected:
    void SetUp() override {
        sb.reset();
        esquecer_cotas();  // the budgets of calls an earlier test made in this process
        set_tempo_limite(0);
        tervane::common::set_sleeper([this](double s) { pausas.push_back(s); });
        tervane::common::set_clock([] { return tervane::common::DateTime{{2025, 3, 10}, 9, 30}; });
        tervane::common::set_output_sink([this](std::string_view l) { saida.emplace_back(l); });
        programdata =
            sb.dir /
            ("pd-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        setenv("PROGRAMDATA", programdata.c_str(), 1);
    }
    void TearDown() override {
        set_tempo_limite(0);
        tervane::common::set_sleeper({});
        tervane::common::set_clock({});
        tervane::common::set_output_sink({});
        if (HasFailure()) std::cerr << sb.logs();
    }

    Sandbox& sb = sandbox();
    std::vector<double> pausas;
    std::vector<std::string> saida;
    fs::path programdata;
};

TEST_F(Bancos, C6TokenFormAndHeaders) {
    const ContaCfg c = sb.conta(BANCO_C6);
    const std::string tok = token_c6(c);
    EXPECT_EQ(tok.rfind("c6-tok-", 0), 0u);
    const auto p = sb.c6.pedidos("POST", "/v1/auth/");
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0]["body"],
              "grant_type=client_credentials&client_id=cid-0001&client_secret=s3cr3t%2B%2F%3D");
    EXPECT_EQ(p[0]["headers"]["Content-Type"], "application/x-www-form-urlencoded");
    EXPECT_EQ(p[0]["headers"]["User-Agent"], "PostmanRuntime/7.39.0");
    EXPECT_EQ(p[0]["headers"]["Accept"], "*/*");
    EXPECT_FALSE(p[0]["headers"].contains("Authorization"));
    EXPECT_EQ(p[0]["client"], "tervane-c6-client");
}

TEST_F(Bancos, InterTokenWithDefaultOrOwnScope) {
    ContaCfg c = sb.conta(BANCO_INTER);
    token_inter(c);
    c.scope = "boleto-cobranca.read";
    token_inter(c);
    const auto p = sb.inter.pedidos("POST", "/oauth/v2/token");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0]["body"],
              "client_id=cid-0002&client_secret=s3cr3t%2B%2F%3D&grant_type=client_credentials"
              "&scope=boleto-cobranca.read+boleto-cobranca.write");
    EXPECT_EQ(p[1]["body"],
              "client_id=cid-0002&client_secret=s3cr3t%2B%2F%3D&grant_type=client_credentials"
              "&scope=boleto-cobranca.read");
}

TEST_F(Bancos, MissingCertificateOrKeyBeforeAnyTraffic) {
    ContaCfg c = sb.conta(BANCO_C6);
    const std::string key = c.key;
    c.cert = R"(C:\Tervane\certs\c6.crt)";
    c.key = R"(C:\Tervane\certs\c6.key)";
    EXPECT_EQ(
        erro([&] { c6_ctx(c); }),
        R"(conta 0001: certificado (.crt) nao encontrado no caminho 'C:\\Tervane\\certs\\c6.crt' desta maquina. Copie o arquivo para esse caminho (o mesmo configurado na conta no ERP) ou ajuste o caminho na config.)");
    c.cert = sb.conta(BANCO_C6).cert;
    c.key = "";
    EXPECT_EQ(erro([&] { c6_ctx(c); }),
              "conta 0001: chave (.key) nao encontrado no caminho '' desta maquina. Copie o "
              "arquivo para esse caminho (o mesmo configurado na conta no ERP) ou ajuste o "
              "caminho na config.");
    c.key = sb.certs.string();  // a folder is not the file
    EXPECT_NE(erro([&] { c6_ctx(c); }).find("chave (.key) nao encontrado"), std::string::npos);
    EXPECT_TRUE(sb.c6.pedidos().empty());
}

TEST_F(Bancos, ServerRefusesAClientCertificateOfAnotherCa) {
    ContaCfg c = sb.conta(BANCO_C6);
    c.cert = (sb.certs / "untrusted-client.crt").string();
    c.key = (sb.certs / "untrusted-client.key").string();
    c._ctx = c6_ctx(c);
    EXPECT_NE(erro([&] { token_c6(c); }), "(sem erro)");
    EXPECT_TRUE(sb.c6.recusou_handshake());
    EXPECT_TRUE(sb.c6.pedidos().empty());
}

TEST_F(Bancos, ServerVerifiedAgainstSystemRootsUnlessTheBundleAddsOne) {
    sb.carregar_ajustes(false);
    ContaCfg c = sb.conta(BANCO_C6);
    const std::string e = erro([&] { token_c6(c); });
    EXPECT_NE(e.find("SSL"), std::string::npos) << e;
    EXPECT_TRUE(sb.c6.pedidos().empty());
    sb.carregar_ajustes(true);
    c._ctx = c6_ctx(c);
    EXPECT_FALSE(token_c6(c).empty());
    // The server certificate names 127.0.0.1 and localhost: both are accepted.
    c.host = sb.c6.url_localhost();
    EXPECT_FALSE(token_c6(c).empty());
    // The secret never travels in the clear, whatever the settings say.
    c.host = "http://127.0.0.1:" + std::to_string(sb.c6.controle);
    EXPECT_NE(erro([&] { token_c6(c); }).find("Unsupported protocol"), std::string::npos);
}

TEST_F(Bancos, TokenRefusedShowsStatusAndTwoHundredCharactersWithoutSecrets) {
    const std::string corpo =
        std::string(150, 'x') + " client_secret=s3cr3t%2B%2F%3D " + std::string(100, 'y');
    sb.c6.controlar("/refuse-token", {{"status", 401}, {"body", corpo}});
    const ContaCfg c = sb.conta(BANCO_C6);
    const std::string mascarado =
        std::string(150, 'x') + " client_secret=*** " + std::string(100, 'y');
    EXPECT_EQ(erro([&] { token_c6(c); }), "auth C6 conta 0001: 401 " + mascarado.substr(0, 200));

    sb.inter.controlar("/refuse-token", {{"status", 403}, {"body", "negado s3cr3t+/="}});
    EXPECT_EQ(erro([&] { token_inter(sb.conta(BANCO_INTER)); }),
              "auth Inter conta 0002: 403 negado ***");

    // any status but 200 may still carry a live token: it never reaches the message
    for (int status : {201, 302, 400, 401, 404, 500, 503}) {
        sb.c6.controlar("/refuse-token",
                        {{"status", status},
                         {"body", {{"access_token", "tok-vivo-123"}, {"expires_in", 600}}}});
        const std::string e = erro([&] { token_c6(c); });
        EXPECT_EQ(e.find("tok-vivo-123"), std::string::npos) << e;
        EXPECT_NE(e.find(R"("access_token": "***")"), std::string::npos) << e;
    }
}

TEST_F(Bancos, TokenAnswerNotJsonOrWithoutToken) {
    const ContaCfg c = sb.conta(BANCO_C6);
    sb.c6.controlar("/script", {{"path", "/v1/auth/"}, {"body", "access_token=abc"}});
    EXPECT_EQ(erro([&] { token_c6(c); }), "auth C6 conta 0001: resposta do token nao e JSON");
    sb.c6.controlar("/script", {{"path", "/v1/auth/"}, {"body", {{"token", "abc"}}}});
    EXPECT_EQ(erro([&] { token_c6(c); }), "auth C6 conta 0001: resposta do token sem access_token");
}

TEST_F(Bancos, ErrorAnswersReachTheCallerAsStatusAndText) {
    const ContaCfg c = sb.conta(BANCO_C6);
    const std::string tok = token_c6(c);
    // "falha \xff\xfe interna": bytes that are not UTF-8 are dropped
    sb.c6.controlar(
        "/script",
        {{"path", "/v2/bank_slips"}, {"status", 500}, {"body_b64", "ZmFsaGEg//4gaW50ZXJuYQ=="}});
    const Resposta r = c6(c, "GET", "/v2/bank_slips?page=0", tok);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.texto, "falha  interna");

    sb.c6.controlar("/script", {{"path", "/v2/bank_slips"},
                                {"method", "POST"},
                                {"status", 400},
                                {"body", "token " + tok + " sem permissao"}});
    EXPECT_EQ(erro([&] { emitir_c6(c, tok, boleto()); }),
              "emissao BOL_ID 7 (carteira=1): 400 token *** sem permissao");

    const ContaCfg i = sb.conta(BANCO_INTER);
    const std::string ti = token_inter(i);
    sb.inter.controlar("/script", {{"path", "/cobranca/v3/cobrancas"},
                                   {"method", "POST"},
                                   {"status", 503},
                                   {"body", "fora do ar"}});
    EXPECT_EQ(erro([&] { emitir_inter(i, ti, boleto()); }),
              "emissao Inter BOL_ID 7: 503 fora do ar — a cobranca pode existir no Inter; sera "
              "consultada pelo seuNumero VM0010000000007 na proxima execucao");
}

TEST_F(Bancos, HungServerFailsAfterTheTimeOut) {
    EXPECT_EQ(TEMPO_LIMITE, 40);
    set_tempo_limite(1);
    sb.c6.controlar("/script", {{"path", "/v1/auth/"}, {"hang", true}, {"delay", 30}});
    const std::string e = erro([&] { token_c6(sb.conta(BANCO_C6)); });
    EXPECT_NE(e.find("Timeout was reached"), std::string::npos) << e;
}

TEST_F(Bancos, C6BodyWithFineInterestPixAndEmail) {
    ContaCfg c = sb.conta(BANCO_C6);
    com_encargos(c);
    c.pixkey = std::string("  ") + EVP + " ";
    const std::string tok = token_c6(c);
    const Emissao e = emitir_c6(c, tok, boleto());

    const auto p = sb.c6.pedidos("POST", "/v2/bank_slips");
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(
        p[0]["body"],
        R"({"external_reference_id": "VM000100000000000000000007", "amount": 150.0, "due_date": "2025-03-20", "description": "NF 123", "days_after_due_date": 5, "payer": {"name": "Jo\u00e3o A\u00e7\u00e3o", "tax_id": "12345678901", "address": {"address": "Rua das Flores, 12", "neighborhood": "Centro", "city": "Niter\u00f3i", "state": "RJ", "zip_code": "24020000"}, "email": "ana@loja.com.br"}, "payment_method": {"bank_slip": {"billing_scheme": "1", "instructions": ["Nao receber apos o vencimento"]}, "pix": {"key": "123E4567-E89B-12D3-A456-426614174000", "type": "EVP"}}, "fees": {"fine_type": "PERCENTAGE", "fine_value": 2.0, "interest_type": "MONTHLY_PERCENTAGE", "interest_value": 0.99}})");
    EXPECT_EQ(p[0]["headers"]["Content-Type"], "application/json");
    EXPECT_EQ(p[0]["headers"]["Authorization"], "Bearer " + tok);
    EXPECT_EQ(p[0]["headers"]["User-Agent"], "PostmanRuntime/7.39.0");

    const Json pm = sb.c6.estado()["charges"][0]["payment_method"];
    EXPECT_EQ(e.nosso, pm["bank_slip"]["our_number"]);
    const std::string linha = pm["bank_slip"]["digitable_line"];
    ASSERT_NE(linha.find_first_of(". "), std::string::npos);
    EXPECT_EQ(e.linha, tervane::common::only_digits(linha));
    EXPECT_EQ(e.pix, pm["pix"]["qr_code"]);
    EXPECT_EQ(e.correspondente, "");
}

TEST_F(Bancos, C6BodyWithNoneOfThem) {
    const ContaCfg c = sb.conta(BANCO_C6);
    const Emissao e = emitir_c6(c, token_c6(c), boleto_vazio("2.50"));
    const auto p = sb.c6.pedidos("POST", "/v2/bank_slips");
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(
        p[0]["body"],
        R"({"external_reference_id": "VM000100000000000000000008", "amount": 2.5, "due_date": "2025-03-20", "description": "Cobranca", "days_after_due_date": 10, "payer": {"name": "Cliente", "tax_id": "12345678000199", "address": {"address": "N/D, S/N", "neighborhood": "Centro", "city": "N/D", "state": "RJ", "zip_code": "00000000"}}, "payment_method": {"bank_slip": {"billing_scheme": "1", "instructions": ["Nao receber apos o vencimento"]}}})");
    EXPECT_FALSE(e.nosso.empty());
    EXPECT_EQ(e.pix, "");
}

TEST_F(Bancos, C6RefusalsBeforeSending) {
    ContaCfg c = sb.conta(BANCO_C6);
    const std::string tok = token_c6(c);
    c.pixkey = "financeiro@loja.com.br";
    EXPECT_EQ(erro([&] { emitir_c6(c, tok, boleto()); }),
              "conta 0001: C6 BolePix exige chave PIX ALEATORIA (EVP, formato UUID); a "
              "configurada e' 'financeiro@loja.com.br'. Gere a chave aleatoria no C6 (web "
              "banking) e coloque esse UUID no KeyUser da conta no ERP.");
    c.pixkey = "";
    c.carteira = " ";
    EXPECT_EQ(erro([&] { emitir_c6(c, tok, boleto()); }),
              "conta 0001: carteira (BOLC_CARTEIRA) vazia — o C6 exige a carteira "
              "(billing_scheme). Preencha a carteira da conta no ERP.");
    c.carteira = "1";
    c.empresa = 1679616;
    EXPECT_EQ(erro([&] { emitir_c6(c, tok, boleto()); }),
              "empresa 1679616 fora do limite da referencia de 26 caracteres (0 a 36^4 - 1) — "
              "boleto nao enviado");
    EXPECT_TRUE(sb.c6.pedidos("POST", "/v2/bank_slips").empty());
}

TEST_F(Bancos, C6CreateCountsOnlyWith201AndOurNumber) {
    const ContaCfg c = sb.conta(BANCO_C6);
    const std::string tok = token_c6(c);
    const Json criado = {{"payment_method", {{"bank_slip", {{"our_number", "123"}}}}}};
    sb.c6.controlar(
        "/script",
        {{"path", "/v2/bank_slips"}, {"method", "POST"}, {"status", 200}, {"body", criado}});
    EXPECT_EQ(
        erro([&] { emitir_c6(c, tok, boleto()); }),
        R"(emissao BOL_ID 7 (carteira=1): 200 {"payment_method": {"bank_slip": {"our_number": "123"}}})");
    sb.c6.controlar(
        "/script",
        {{"path", "/v2/bank_slips"}, {"method", "POST"}, {"status", 201}, {"body", {{"id", "x"}}}});
    EXPECT_EQ(erro([&] { emitir_c6(c, tok, boleto()); }),
              R"(emissao BOL_ID 7: resposta 201 sem our_number: {"id": "x"} — a cobranca existe )"
              "no C6; sera consultada pela referencia VM000100000000000000000007 na proxima "
              "execucao");
    sb.c6.controlar(
        "/script",
        {{"path", "/v2/bank_slips"}, {"method", "POST"}, {"status", 201}, {"body", criado}});
    const Emissao e = emitir_c6(c, tok, boleto());
    EXPECT_EQ(e.nosso, "123");
    EXPECT_EQ(e.linha, "");
    EXPECT_EQ(e.pix, "");
}

TEST_F(Bancos, C6PaidListIsReadPageByPage) {
    Json cobrancas = Json::array();
    for (int i = 1; i <= 45; ++i) cobrancas.push_back(paga_c6(i, "10.00", "2025-03-09"));
    sb.c6.controlar("/charges", cobrancas);
    const ContaCfg c = sb.conta(BANCO_C6);
    const auto pagos = consultar_c6(c, token_c6(c), SEMANA).lista;
    ASSERT_EQ(pagos.size(), 45u);
    for (int i = 1; i <= 45; ++i) {
        EXPECT_EQ(pagos[static_cast<size_t>(i - 1)].ext, ext_ref(1, i));
        EXPECT_EQ(pagos[static_cast<size_t>(i - 1)].c6id, "c6-" + std::to_string(i));
    }
    const auto p = sb.c6.pedidos("GET", "/v2/bank_slips");
    ASSERT_EQ(p.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p[static_cast<size_t>(i)]["query"],
                  "status=PAID&payment_date_from=2025-03-03&payment_date_to=2025-03-10&page=" +
                      std::to_string(i));
    }
}

TEST_F(Bancos, C6PaidListStopsOnAnEmptyPageOrAtTheBound) {
    const ContaCfg c = sb.conta(BANCO_C6);
    const std::string tok = token_c6(c);
    sb.c6.controlar("/script", {{"path", "/v2/bank_slips"},
                                {"body", {{"content", Json::array()}, {"total_pages", 5}}}});
    const Pagos vazia = consultar_c6(c, tok, SEMANA);
    EXPECT_TRUE(vazia.lista.empty());
    EXPECT_TRUE(vazia.completa);
    EXPECT_EQ(sb.c6.pedidos("GET", "/v2/bank_slips").size(), 1u);

    // A bank that always says more pages remain cannot keep the cycle reading forever.
    const Json sem_fim = {{"content", Json::array({paga_c6(1, "1.00", "2025-03-09")})},
                          {"total_pages", 1000000}};
    sb.c6.controlar("/script", {{"path", "/v2/bank_slips"}, {"body", sem_fim}, {"times", 1000}});
    const Pagos cortada = consultar_c6(c, tok, SEMANA);
    EXPECT_EQ(cortada.lista.size(), static_cast<size_t>(MAX_PAGINAS_C6));
    EXPECT_FALSE(cortada.completa);  // the reconciliation does not count as done
    EXPECT_EQ(sb.c6.pedidos("GET", "/v2/bank_slips").size(),
              static_cast<size_t>(MAX_PAGINAS_C6) + 1);
    EXPECT_EQ(
        saida.back(),
        "   [!] C6 conta 0001: lista de pagos com mais de 500 paginas; lidas so as primeiras");
}

TEST_F(Bancos, C6PaidAmountsAndDates) {
    sb.c6.controlar(
        "/charges",
        Json::array(
            {{{"id", "a"},
              {"external_reference_id", ext_ref(1, 1)},
              {"status", "PAID"},
              {"payments",
               {{{"amount", "50.00"}, {"payment_date", "2025-03-05"}},
                {{"amount", 53.5}, {"payment_date", "2025-03-08T10:00:00-03:00"}}}}},
             {{"id", "b"},
              {"status", "PAID"},
              {"paid_amount", "120.00"},
              {"payment_date", "2025-03-07"}},
             {{"id", "c"},
              {"status", "PAID"},
              {"payments", {{{"amount", "n/d"}, {"credit_date", "2025-03-06"}}}},
              {"paid_amount", "0.00"},
              {"total_paid", 99},
              {"paid_at", "2025-03-01"}},
             {{"id", 4}, {"status", "PAID"}, {"payments", {{{"payment_date", "2025-03-04"}}}}}}));
    const ContaCfg c = sb.conta(BANCO_C6);
    const auto pagos = consultar_c6(c, token_c6(c), SEMANA).lista;
    ASSERT_EQ(pagos.size(), 4u);
    EXPECT_EQ(pagos[0].valor_pago, "103.50");
    EXPECT_EQ(pagos[0].dt_pagto, "2025-03-08T10:00:00-03:00");
    EXPECT_EQ(pagos[0].ext, ext_ref(1, 1));
    EXPECT_EQ(pagos[1].valor_pago, "120.00");
    EXPECT_EQ(pagos[1].dt_pagto, "2025-03-07");
    EXPECT_EQ(pagos[1].ext, std::nullopt);
    EXPECT_EQ(pagos[2].valor_pago, 99);  // "n/d" is no amount, "0.00" is zero
    EXPECT_EQ(pagos[2].dt_pagto, "2025-03-06");
    EXPECT_TRUE(pagos[3].valor_pago.is_null());  // no amount anywhere: the amount due
    EXPECT_EQ(pagos[3].c6id, "4");
}

TEST_F(Bancos, C6PaidListRefused) {
    const ContaCfg c = sb.conta(BANCO_C6);
    const std::string tok = token_c6(c);
    sb.c6.controlar("/script", {{"path", "/v2/bank_slips"}, {"status", 500}, {"body", "erro"}});
    EXPECT_EQ(erro([&] { consultar_c6(c, tok, SEMANA); }), "consulta pagos conta 0001: 500 erro");
    sb.c6.controlar("/script", {{"path", "/v2/bank_slips"}, {"body", "{nao e json"}});
    EXPECT_EQ(erro([&] { consultar_c6(c, tok, SEMANA); }),
              "resposta do C6 a GET /v2/bank_slips (pagos) (status 200) nao e JSON legivel");
}

TEST_F(Bancos, FirstNonEmptyPaidListCapturedOnce) {
    const ContaCfg c = sb.conta(BANCO_C6);
    const std::string tok = token_c6(c);
    const fs::path pasta = programdata / "Velmora" / "TervaneAgent" / "schema_pago";
    consultar_c6(c, tok, SEMANA);  // an empty list is not captured
    EXPECT_FALSE(fs::exists(pasta));

    sb.c6.controlar("/charges", paga_c6(1, "10.00", "2025-03-09"));
    consultar_c6(c, tok, SEMANA);
    const fs::path arquivo = pasta / "pago_raw_20250310_093000.json";
    const fs::path flag = pasta / "_CAPTURADO.flag";
    ASSERT_TRUE(fs::exists(arquivo));
    EXPECT_EQ(Json::parse(tervane::common::read_file(arquivo))["content"][0]["id"], "c6-1");
    EXPECT_EQ(tervane::common::read_file(flag), "2025-03-10T09:30:00.000000");
    ASSERT_EQ(saida.size(), 1u);
    EXPECT_EQ(saida[0], "   [SCHEMA] 1o PAGO real capturado -> " + arquivo.string() +
                            " | conferir campos (valor pago/data) e ajustar consultar_pagos(); "
                            "apagar " +
                            flag.string() + " p/ recapturar");

    tervane::common::set_clock([] { return tervane::common::DateTime{{2025, 3, 10}, 9, 31}; });
    consultar_c6(c, tok, SEMANA);
    EXPECT_EQ(std::distance(fs::directory_iterator(pasta), fs::directory_iterator()), 2);
    fs::remove(flag);  // deleting the flag asks for a new capture
    consultar_c6(c, tok, SEMANA);
    EXPECT_TRUE(fs::exists(pasta / "pago_raw_20250310_093100.json"));
}

TEST_F(Bancos, CaptureFailureDoesNotStopTheList) {
    const ContaCfg c = sb.conta(BANCO_C6);
    fs::create_directories(programdata / "Velmora" / "TervaneAgent");
    tervane::common::write_file(programdata / "Velmora" / "TervaneAgent" / "schema_pago", "x");
    sb.c6.controlar("/charges", paga_c6(1, "10.00", "2025-03-09"));
    EXPECT_EQ(consultar_c6(c, token_c6(c), SEMANA).lista.size(), 1u);
    ASSERT_EQ(saida.size(), 1u);
    EXPECT_EQ(saida[0].rfind("   [SCHEMA] falha ao salvar raw do pago: ", 0), 0u) << saida[0];
}

TEST_F(Bancos, InterBodyWithFineInterestAndEmail) {
    ContaCfg c = sb.conta(BANCO_INTER);
    com_encargos(c);
    c.pixkey = EVP;  // Inter makes its own PIX charge: the key is not sent
    const std::string tok = token_inter(c);
    const Emissao e = emitir_inter(c, tok, boleto());
    const auto p = sb.inter.pedidos("POST", "/cobranca/v3/cobrancas");
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(
        p[0]["body"],
        R"({"seuNumero": "VM0010000000007", "valorNominal": 150.0, "dataVencimento": "2025-03-20", "numDiasAgenda": 5, "pagador": {"cpfCnpj": "12345678901", "tipoPessoa": "FISICA", "nome": "Jo\u00e3o A\u00e7\u00e3o", "endereco": "Rua das Flores", "numero": "12", "bairro": "Centro", "cidade": "Niter\u00f3i", "uf": "RJ", "cep": "24020000", "email": "ana@loja.com.br"}, "mora": {"codigo": "TAXAMENSAL", "taxa": 0.99}, "multa": {"codigo": "PERCENTUAL", "taxa": 2.0}})");
    EXPECT_EQ(p[0]["headers"]["Authorization"], "Bearer " + tok);

    const Json ch = sb.inter.estado()["charges"][0];
    EXPECT_EQ(e.correspondente, ch["cobranca"]["codigoSolicitacao"]);
    EXPECT_EQ(e.nosso, ch["boleto"]["nossoNumero"]);
    EXPECT_EQ(e.linha, ch["boleto"]["linhaDigitavel"]);
    EXPECT_EQ(e.pix, ch["pix"]["pixCopiaECola"]);
    const auto lookup = sb.inter.pedidos("GET", "/cobranca/v3/cobrancas");
    ASSERT_EQ(lookup.size(), 1u);
    EXPECT_EQ(lookup[0]["query"],
              "dataInicial=2025-03-20&dataFinal=2025-03-20&filtrarDataPor=VENCIMENTO"
              "&seuNumero=VM0010000000007&paginacao.itensPorPagina=100&paginacao.paginaAtual=0");
}

TEST_F(Bancos, InterLookUpIsOnePageHoweverManyChargesShareTheDay) {
    Json outras = Json::array();
    for (int i = 100; i < 350; ++i) {
        Json c = recebida_inter(i);
        c["cobranca"]["dataVencimento"] = "2025-03-20";
        c["cobranca"]["situacao"] = "A_RECEBER";
        outras.push_back(std::move(c));
    }
    Json minha = recebida_inter(7);
    minha["cobranca"]["dataVencimento"] = "2025-03-20";
    minha["cobranca"]["codigoSolicitacao"] = "cod-minha";
    minha["boleto"] = {{"nossoNumero", "556"}, {"linhaDigitavel", "0779"}};
    outras.push_back(minha);
    sb.inter.controlar("/charges", outras);
    const ContaCfg c = sb.conta(BANCO_INTER);
    const Emissao e = emitir_inter(c, token_inter(c), boleto(7));
    EXPECT_EQ(e.correspondente, "cod-minha");  // taken over, not made again
    EXPECT_EQ(sb.inter.pedidos("GET", "/cobranca/v3/cobrancas").size(), 1u);
    EXPECT_TRUE(sb.inter.pedidos("POST", "/cobranca/v3/cobrancas").empty());
}

// A bank that leaves the reference filter out: the charge is still found a page further, but
// a page count without end ends the look-up after a few pages, and nothing is created.
TEST_F(Bancos, InterLookUpReadsAFewPagesHoweverManyTheBankClaims) {
    Json outras = Json::array();
    for (int i = 100; i < 250; ++i) outras.push_back(recebida_inter(i));
    Json minha = recebida_inter(7);
    minha["cobranca"]["codigoSolicitacao"] = "cod-minha";
    minha["boleto"] = {{"nossoNumero", "556"}, {"linhaDigitavel", "0779"}};
    outras.push_back(minha);
    sb.inter.controlar("/charges", outras);
    sb.inter.controlar("/config", {{"ignored_query", {"seuNumero"}}});
    const ContaCfg c = sb.conta(BANCO_INTER);
    const std::string tok = token_inter(c);
    EXPECT_EQ(emitir_inter(c, tok, boleto(7)).correspondente, "cod-minha");
    EXPECT_EQ(sb.inter.pedidos("GET", "/cobranca/v3/cobrancas").size(), 2u);

    sb.inter.controlar("/config", {{"claimed_pages", 1000000}});
    EXPECT_EQ(erro([&] { emitir_inter(c, tok, boleto(9)); }),
              "consulta Inter (seuNumero=VM0010000000009) antes de emitir: o Inter diz 1000000 "
              "paginas para um so seuNumero; lidas 3 sem achar — nada enviado; tenta na proxima "
              "execucao");
    EXPECT_EQ(sb.inter.pedidos("GET", "/cobranca/v3/cobrancas").size(),
              2u + MAX_PAGINAS_REFERENCIA);
    // found within the pages read, the claim does not matter
    EXPECT_EQ(emitir_inter(c, tok, boleto(7)).correspondente, "cod-minha");
    EXPECT_TRUE(sb.inter.pedidos("POST", "/cobranca/v3/cobrancas").empty());
}

TEST_F(Bancos, InterMinimumAmountAndBodyWithNoneOfThem) {
    const ContaCfg c = sb.conta(BANCO_INTER);
    const std::string tok = token_inter(c);
    EXPECT_EQ(erro([&] { emitir_inter(c, tok, boleto_vazio("2.49")); }),
              "Inter BOL_ID 8: valor R$2.49 abaixo do minimo do Inter (R$2,50)");
    EXPECT_EQ(sb.inter.pedidos().size(), 1u);  // the token only

    const Emissao e = emitir_inter(c, tok, boleto_vazio("2.50"));
    EXPECT_FALSE(e.nosso.empty());
    const auto p = sb.inter.pedidos("POST", "/cobranca/v3/cobrancas");
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(
        p[0]["body"],
        R"({"seuNumero": "VM0010000000008", "valorNominal": 2.5, "dataVencimento": "2025-03-20", "numDiasAgenda": 30, "pagador": {"cpfCnpj": "12345678000199", "tipoPessoa": "JURIDICA", "nome": "Cliente", "endereco": "N/D", "numero": "S/N", "bairro": "Centro", "cidade": "N/D", "uf": "RJ", "cep": "00000000"}})");

    ContaCfg grande = c;
    grande.empresa = 46656;
    EXPECT_EQ(erro([&] { emitir_inter(grande, tok, boleto()); }),
              "empresa 46656 fora do limite da referencia de 15 caracteres (0 a 36^3 - 1) — "
              "boleto nao enviado");
    EXPECT_EQ(sb.inter.pedidos().size(), 5u);  // token, look-up, create, two details
}

TEST_F(Bancos, InterDetailNotFoundTwiceThenTheNumber) {
    sb.inter.controlar("/config", {{"polls", 2}});
    const ContaCfg c = sb.conta(BANCO_INTER);
    const Emissao e = emitir_inter(c, token_inter(c), boleto());
    EXPECT_FALSE(e.nosso.empty());
    const std::string detalhe = "/cobranca/v3/cobrancas/" + e.correspondente;
    const auto p = sb.inter.pedidos("GET", detalhe);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0]["status"], 404);
    EXPECT_EQ(p[1]["status"], 404);
    EXPECT_EQ(p[2]["status"], 200);
    EXPECT_EQ(pausas, (std::vector<double>{1.5, 1.5}));
}

TEST_F(Bancos, InterBarCodeWhenNoDigitableLine) {
    const ContaCfg c = sb.conta(BANCO_INTER);
    sb.inter.controlar(
        "/script",
        {{"path", "/cobranca/v3/cobrancas/*"},
         {"method", "GET"},
         {"body",
          {{"boleto", {{"nossoNumero", "00000000042"}, {"codigoBarras", "0779 1234.5678"}}},
           {"pix", Json::object()}}}});
    const Emissao e = emitir_inter(c, token_inter(c), boleto());
    EXPECT_EQ(e.nosso, "00000000042");
    EXPECT_EQ(e.linha, "077912345678");
    EXPECT_EQ(e.pix, "");
}

TEST_F(Bancos, InterChargeStillProcessingIsTakenOverLater) {
    sb.inter.controlar("/config", {{"polls", 100}});
    const ContaCfg c = sb.conta(BANCO_INTER);
    const std::string tok = token_inter(c);
    const std::string primeiro = erro([&] { emitir_inter(c, tok, boleto()); });
    const std::string cod = sb.inter.estado()["charges"][0]["cobranca"]["codigoSolicitacao"];
    EXPECT_EQ(primeiro, "Inter BOL_ID 7 registrado (cod=" + cod +
                            ") mas nossoNumero ainda processando; sera recuperado no proximo "
                            "ciclo (anti-duplicidade por seuNumero)");
    EXPECT_EQ(sb.inter.pedidos("GET", "/cobranca/v3/cobrancas/" + cod).size(), 8u);
    EXPECT_EQ(pausas, std::vector<double>(8, 1.5));

    EXPECT_EQ(erro([&] { emitir_inter(c, tok, boleto()); }),
              "Inter BOL_ID 7 recuperado (cod=" + cod +
                  ") mas nossoNumero ainda processando; tenta no proximo ciclo");
    sb.inter.controlar("/ready");
    saida.clear();
    const Emissao e = emitir_inter(c, tok, boleto());
    EXPECT_EQ(e.correspondente, cod);
    EXPECT_FALSE(e.nosso.empty());
    EXPECT_EQ(saida, std::vector<std::string>{"   [Inter] BOL_ID 7 ja registrado no Inter "
                                              "(seuNumero=VM0010000000007) — recuperando cod=" +
                                              cod + " (sem reemitir)"});
    EXPECT_EQ(sb.inter.pedidos("POST", "/cobranca/v3/cobrancas").size(), 1u);
}

TEST_F(Bancos, InterLookUpThatCannotSayStopsTheCreate) {
    const ContaCfg c = sb.conta(BANCO_INTER);
    const std::string tok = token_inter(c);
    // A refused look-up cannot say that no charge exists (one may be registering still).
    sb.inter.controlar(
        "/script",
        {{"path", "/cobranca/v3/cobrancas"}, {"method", "GET"}, {"status", 500}, {"body", "erro"}});
    EXPECT_EQ(erro([&] { emitir_inter(c, tok, boleto(7)); }),
              "consulta Inter (seuNumero=VM0010000000007) antes de emitir: 500 erro — nada "
              "enviado; tenta na proxima execucao");
    sb.inter.controlar("/script",
                       {{"path", "/cobranca/v3/cobrancas"}, {"method", "GET"}, {"body", "<html>"}});
    EXPECT_EQ(erro([&] { emitir_inter(c, tok, boleto(9)); }),
              "resposta do Inter a GET /cobranca/v3/cobrancas (status 200) nao e JSON legivel");
    // JSON that is not a list answer cannot say that no charge exists either
    sb.inter.controlar("/script",
                       {{"path", "/cobranca/v3/cobrancas"}, {"method", "GET"}, {"body", "[]"}});
    EXPECT_EQ(erro([&] { emitir_inter(c, tok, boleto(9)); }),
              "lista de cobrancas do Inter inesperada: []");
    EXPECT_TRUE(sb.inter.pedidos("POST", "/cobranca/v3/cobrancas").empty());

    // 429 then 200: waits for Retry-After once and goes on; a match without a request code
    // is nothing to take over.
    Json sem_codigo = recebida_inter(7);
    sem_codigo["cobranca"].erase("codigoSolicitacao");
    sem_codigo["cobranca"]["seuNumero"] = "VM0010000000007";
    sb.inter.controlar("/charges", sem_codigo);
    sb.inter.controlar("/script", {{"path", "/cobranca/v3/cobrancas"},
                                   {"method", "GET"},
                                   {"status", 429},
                                   {"headers", {{"Retry-After", "2"}}},
                                   {"body", "devagar"}});
    pausas.clear();
    EXPECT_FALSE(emitir_inter(c, tok, boleto(7)).nosso.empty());
    EXPECT_EQ(pausas.front(), 2);
    EXPECT_EQ(sb.inter.pedidos("POST", "/cobranca/v3/cobrancas").size(), 1u);

    // 429 twice: fails clearly, bounded wait, nothing created
    for (int i = 0; i < 2; ++i) {
        sb.inter.controlar("/script", {{"path", "/cobranca/v3/cobrancas"},
                                       {"method", "GET"},
                                       {"status", 429},
                                       {"headers", {{"Retry-After", "99999"}}}});
    }
    pausas.clear();
    EXPECT_EQ(erro([&] { emitir_inter(c, tok, boleto(11)); }).substr(0, 60),
              "Inter recusou GET /cobranca/v3/cobrancas?dataInicial=2025-03");
    EXPECT_EQ(pausas, std::vector<double>{ESPERA_MAXIMA_429});
    EXPECT_EQ(sb.inter.pedidos("POST", "/cobranca/v3/cobrancas").size(), 1u);
}

TEST_F(Bancos, InterCreateAnswered201OrWithoutCode) {
    Json pronta = recebida_inter(1);
    pronta["cobranca"]["seuNumero"] = "outra";
    pronta["boleto"] = {{"nossoNumero", "555"}, {"linhaDigitavel", "0779.1"}};
    sb.inter.controlar("/charges", pronta);
    const ContaCfg c = sb.conta(BANCO_INTER);
    const std::string tok = token_inter(c);
    sb.inter.controlar("/script", {{"path", "/cobranca/v3/cobrancas"},
                                   {"method", "POST"},
                                   {"status", 201},
                                   {"body", {{"codigoSolicitacao", "cod-1"}}}});
    const Emissao e = emitir_inter(c, tok, boleto());
    EXPECT_EQ(e.nosso, "555");
    EXPECT_EQ(e.linha, "07791");
    EXPECT_EQ(e.correspondente, "cod-1");

    sb.inter.controlar(
        "/script",
        {{"path", "/cobranca/v3/cobrancas"}, {"method", "POST"}, {"body", Json::object()}});
    EXPECT_EQ(erro([&] { emitir_inter(c, tok, boleto()); }),
              "emissao Inter BOL_ID 7: sem codigoSolicitacao: {} — a cobranca pode existir no "
              "Inter; sera consultada pelo seuNumero VM0010000000007 na proxima execucao");

    // The bank's code goes into the detail path encoded: it cannot point elsewhere.
    sb.inter.controlar("/script", {{"path", "/cobranca/v3/cobrancas"},
                                   {"method", "POST"},
                                   {"body", {{"codigoSolicitacao", "../x?y"}}}});
    EXPECT_EQ(erro([&] { emitir_inter(c, tok, boleto()); }),
              "Inter BOL_ID 7 registrado (cod=../x?y) mas nossoNumero ainda processando; sera "
              "recuperado no proximo ciclo (anti-duplicidade por seuNumero)");
    EXPECT_EQ(sb.inter.pedidos("GET", "/cobranca/v3/cobrancas/..%2Fx%3Fy").size(), 8u);
}

TEST_F(Bancos, InterPaidListOverEveryPage) {
    Json cobrancas = Json::array();
    for (int i = 1; i <= 250; ++i) cobrancas.push_back(recebida_inter(i));
    cobrancas[1]["cobranca"].erase("valorTotalRecebido");
    cobrancas[1]["cobranca"].erase("dataSituacao");
    cobrancas[1]["cobranca"]["dataHoraSituacao"] = "2025-03-09T14:00:00";
    sb.inter.controlar("/charges", cobrancas);
    const ContaCfg c = sb.conta(BANCO_INTER);
    const auto pagos = consultar_inter(c, token_inter(c), SEMANA).lista;
    ASSERT_EQ(pagos.size(), 250u);
    EXPECT_EQ(pagos[0].ext, ext_ref(1, 1, REF_CURTA));
    EXPECT_EQ(pagos[0].c6id, "cod-1");
    EXPECT_EQ(pagos[0].valor_pago, "10.00");
    EXPECT_EQ(pagos[0].dt_pagto, "2025-03-09");
    EXPECT_EQ(pagos[1].valor_pago, "10.00");  // the list publishes amounts as text
    EXPECT_EQ(pagos[1].dt_pagto, "2025-03-09T14:00:00");
    EXPECT_EQ(pagos[249].c6id, "cod-250");
    const auto p = sb.inter.pedidos("GET", "/cobranca/v3/cobrancas");
    ASSERT_EQ(p.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p[static_cast<size_t>(i)]["query"],
                  "dataInicial=2025-03-03&dataFinal=2025-03-10&filtrarDataPor=PAGAMENTO"
                  "&situacao=RECEBIDO&paginacao.itensPorPagina=100&paginacao.paginaAtual=" +
                      std::to_string(i));
    }
}

TEST_F(Bancos, InterPaidListEmptyPageOrRefusal) {
    const ContaCfg c = sb.conta(BANCO_INTER);
    const std::string tok = token_inter(c);
    sb.inter.controlar("/script", {{"path", "/cobranca/v3/cobrancas"},
                                   {"body", {{"totalPaginas", 5}, {"cobrancas", Json::array()}}}});
    EXPECT_TRUE(consultar_inter(c, tok, SEMANA).lista.empty());
    EXPECT_EQ(sb.inter.pedidos("GET", "/cobranca/v3/cobrancas").size(), 1u);

    // pages counted from paginacao, entries without a cobranca object read as they are
    sb.inter.controlar(
        "/script",
        {{"path", "/cobranca/v3/cobrancas"},
         {"body", {{"paginacao", {{"totalPaginas", 2}}}, {"content", {{{"seuNumero", "x"}}}}}}});
    sb.inter.controlar("/script",
                       {{"path", "/cobranca/v3/cobrancas"}, {"status", 502}, {"body", "gateway"}});
    EXPECT_EQ(erro([&] { consultar_inter(c, tok, SEMANA); }),
              "consulta pagos Inter conta 0002: 502 gateway");
    EXPECT_EQ(sb.inter.pedidos("GET", "/cobranca/v3/cobrancas").size(), 3u);
}

TEST(Adaptadores, ByBankCode) {
    ASSERT_NE(adapter("336"), nullptr);
    EXPECT_STREQ(adapter("336")->nome, "C6");
    EXPECT_EQ(adapter("336")->emitir, &emitir_c6);
    EXPECT_STREQ(adapter("077")->nome, "Inter");
    EXPECT_EQ(adapter("077")->consultar, &consultar_inter);
    EXPECT_EQ(adapter("77"), nullptr);
    EXPECT_EQ(adapter("001"), nullptr);
}

}  // namespace
