#include <gtest/gtest.h>

#include <functional>

#include "billing/c6.h"
#include "billing/inter.h"
#include "billing/pagador.h"
#include "billing/regras.h"
#include "billing/texto.h"
#include "billing/transporte.h"
#include "common/unicode.h"

using namespace tervane::billing;
using tervane::common::json_compact;
using tervane::common::parse_decimal;

namespace {

std::optional<Decimal> dec(const char* s) {
    return s ? parse_decimal(s) : std::nullopt;
}

ContaCfg cfg(const char* mtipo, const char* mval, const char* jtipo = "",
             const char* jval = nullptr) {
    ContaCfg c;
    c.mtipo = mtipo;
    c.mval = dec(mval);
    c.jtipo = jtipo;
    c.jval = dec(jval);
    return c;
}

std::string texto(const std::optional<Json>& j) {
    return j ? json_compact(*j) : "none";
}

}  // namespace

TEST(Referencia, BothFormsAndBack) {
    struct Case {
        long long empresa, bol;
        const char *longa, *curta;
    } cases[] = {
        {1, 12345, "VM0001000000000000000009IX", "VM00100000009IX"},
        {35, 36, "VM000Z00000000000000000010", "VM00Z0000000010"},
        {1, 0, "VM000100000000000000000000", "VM0010000000000"},
        {1679615, 1, "VMZZZZ00000000000000000001", nullptr},
        {46655, 3656158440062975, "VM0ZZZ0000000000ZZZZZZZZZZ", "VMZZZZZZZZZZZZZ"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ext_ref(c.empresa, c.bol), c.longa);
        EXPECT_EQ(parse_ext_ref(c.longa), std::pair(c.empresa, c.bol)) << c.longa;
        if (c.curta) {
            EXPECT_EQ(ext_ref(c.empresa, c.bol, REF_CURTA), c.curta);
            EXPECT_EQ(parse_ext_ref(c.curta), std::pair(c.empresa, c.bol)) << c.curta;
        }
    }
    EXPECT_EQ(_b36(0), "0");
    EXPECT_EQ(_b36(35), "Z");
    EXPECT_EQ(_b36(36 * 36), "100");
    EXPECT_EQ(parse_ext_ref("VM0001000000000000000009ix"), std::pair(1LL, 12345LL));
}

TEST(Referencia, NotTheSystemsReadsAsNone) {
    for (const char* ref :
         {"", "XM0001000000000000000009IX", "vm0001000000000000000009IX", "VM000100000000000009IX",
          "VM0001000000000000000009I-", "VM00100000009I X", "VM0010000009IX",
          // beyond any boleto number this system can hold
          "VM0001ZZZZZZZZZZZZZZZZZZZZ"}) {
        EXPECT_EQ(parse_ext_ref(ref), std::nullopt) << ref;
    }
}

TEST(Referencia, NumbersBeyondAFormFailInsteadOfBeingCut) {
    struct Case {
        long long empresa, bol;
        int largura;
        const char* mensagem;
    } cases[] = {
        {1679616, 1, REF_LONGA,
         "empresa 1679616 fora do limite da referencia de 26 caracteres (0 a 36^4 - 1) — "
         "boleto nao enviado"},
        {46656, 1, REF_CURTA,
         "empresa 46656 fora do limite da referencia de 15 caracteres (0 a 36^3 - 1) — boleto "
         "nao enviado"},
        {1, 3656158440062976, REF_CURTA,
         "BOL_ID 3656158440062976 fora do limite da referencia de 15 caracteres (0 a 36^10 - 1) "
         "— boleto nao enviado"},
        {1, -1, REF_LONGA,
         "BOL_ID -1 fora do limite da referencia de 26 caracteres (0 a 36^20 - 1) — boleto nao "
         "enviado"},
    };
    for (const auto& c : cases) {
        try {
            ext_ref(c.empresa, c.bol, c.largura);
            ADD_FAILURE() << c.empresa << " " << c.bol;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.mensagem);
        }
    }
}

TEST(Encargos, FeesAndMoraMultaObjects) {
    struct Case {
        ContaCfg conta;
        const char *fees, *mora, *multa;
    } cases[] = {
        {cfg("2", "2", "2", "0.033"),
         R"({"fine_type": "PERCENTAGE", "fine_value": 2.0, "interest_type": "MONTHLY_PERCENTAGE", "interest_value": 0.99})",
         R"({"codigo": "TAXAMENSAL", "taxa": 0.99})", R"({"codigo": "PERCENTUAL", "taxa": 2.0})"},
        {cfg("1", "1.50", "1", "0.5"),
         R"({"fine_type": "FIXED_VALUE", "fine_value": 1.5, "interest_type": "VALUE_PER_DAY", "interest_value": 0.5})",
         R"({"codigo": "VALORDIA", "valor": 0.5})", R"({"codigo": "VALORFIXO", "valor": 1.5})"},
        {cfg("", "10", "", nullptr), R"({"fine_type": "FIXED_VALUE", "fine_value": 10.0})", "none",
         R"({"codigo": "VALORFIXO", "valor": 10.0})"},
        {cfg("2", "0", "2", "0.0333"),
         R"({"interest_type": "MONTHLY_PERCENTAGE", "interest_value": 0.999})",
         R"({"codigo": "TAXAMENSAL", "taxa": 0.999})", "none"},
        // times 30 rounds to 4 places, halves to even: 0.00105 -> 0.0010, 0.00135 -> 0.0014
        {cfg("", nullptr, "2", "0.000035"),
         R"({"interest_type": "MONTHLY_PERCENTAGE", "interest_value": 0.001})",
         R"({"codigo": "TAXAMENSAL", "taxa": 0.001})", "none"},
        {cfg("", nullptr, "2", "0.000045"),
         R"({"interest_type": "MONTHLY_PERCENTAGE", "interest_value": 0.0014})",
         R"({"codigo": "TAXAMENSAL", "taxa": 0.0014})", "none"},
        {cfg("2", "0", "2", "0"), "none", "none", "none"},
        {cfg("", nullptr), "none", "none", "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(texto(fees_do_config(c.conta)), c.fees);
        const auto [mora, multa] = _mora_multa_inter(c.conta);
        EXPECT_EQ(texto(mora), c.mora);
        EXPECT_EQ(texto(multa), c.multa);
    }
}

TEST(Encargos, SurplusSplitIntoInterestAndFine) {
    struct Case {
        const char *devido, *pago, *mtipo, *mval, *juros, *multa;
    } cases[] = {
        {"100.00", "103.50", "2", "2", "1.50", "2.00"},
        {"100.00", "101.00", "2", "2", "0.00", "1.00"},  // the fine is capped at the surplus
        {"150.00", "153.125", "1", "1.5", "1.62", "1.50"},
        {"150.00", "153.135", "", "1.5", "1.64", "1.50"},
        {"100.00", "100.00", "2", "2", "0", "0"},
        {"100.00", "90.00", "2", "2", "0", "0"},
        {"100.00", "103.50", "", nullptr, "3.50", "0"},
        {"100.00", "103.50", "2", "0", "3.50", "0"},
    };
    for (const auto& c : cases) {
        const auto [juros, multa] = split_juros_multa(*parse_decimal(c.devido),
                                                      *parse_decimal(c.pago), cfg(c.mtipo, c.mval));
        EXPECT_EQ(quantia_texto(juros), c.juros) << c.pago;
        EXPECT_EQ(quantia_texto(multa), c.multa) << c.pago;
        EXPECT_EQ(juros.valor, *parse_decimal(c.juros));
        EXPECT_EQ(multa.valor, *parse_decimal(c.multa));
    }
}

TEST(C6Endereco, NumberStaysWholeStreetGivesWay) {
    const std::string rua50 = "Avenida Presidente Vargas Centro Empresarial Norte";  // 50
    const std::string rua_branco = "Rua Doutor Joaquim d  Almeida Prado Filho Norte";
    ASSERT_EQ(rua50.size(), 50u);
    const std::string n38(38, '9');
    struct Case {
        std::string rua, numero, linha;
    } cases[] = {
        {"Rua A", "10", "Rua A, 10"},
        {"  Rua A ", " 10 ", "Rua A, 10"},
        {"", "", "N/D, S/N"},
        {rua50, "1500 BL 2 AP 301", "Avenida Presidente Var, 1500 BL 2 AP 301"},  // 40
        // the 22-character cut ends in a blank, which goes
        {rua_branco, "1500 BL 2 AP 301", "Rua Doutor Joaquim d, 1500 BL 2 AP 301"},
        {"Rua", n38, "Rua, " + n38.substr(0, 35)},
        {"Praça São João da Cruz e Souza dos Anjos", "7",
         "Praça São João da Cruz e Souza dos An, 7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_c6_addr(c.rua, c.numero), c.linha) << c.rua;
        EXPECT_LE(tervane::common::length(_c6_addr(c.rua, c.numero)), 40u);
    }
}

TEST(Pagador, PostcodeEmailAndKindOfPerson) {
    struct Cep {
        const char *in, *out;
    } ceps[] = {
        {"22.790-000", "22790000"}, {"123", "00000123"}, {"", "00000000"}, {"CEP", "00000000"}};
    for (const auto& c : ceps) EXPECT_EQ(_cep8(c.in), c.out) << c.in;

    struct Email {
        const char* in;
        bool ok;
    } emails[] = {{"ana@loja.com.br", true},
                  {"a@b.c", true},
                  {"a@b..c", true},
                  {"ana.loja.com", false},
                  {"@loja.com", false},
                  {"ana@lojacom", false},
                  {"ana@.com", false},
                  {"ana@loja.", false},
                  {"ana @loja.com", false},
                  {"ana@lo\u00a0ja.com", false},
                  {"ana@@loja.com", false},
                  {"a@b.c@d.e", false},
                  {"", false}};
    for (const auto& e : emails) EXPECT_EQ(_email_simples(e.in), e.ok) << e.in;

    struct Aceito {
        const char* in;
        size_t max;
        std::optional<std::string> motivo;
    } aceitos[] = {{"ana@loja.com.br", 50, std::nullopt},
                   {"ana@loja.com.br,bia@loja.com.br", 70, "mais de um endereco"},
                   {"ana@loja.com.br\r\nBcc: x@y.z", 70, "caractere de controle"},
                   {"ana\x1b@loja.com", 70, "caractere de controle"},
                   {"ana\xc2\x85@loja.com", 70, "caractere de controle"},
                   {"loja.com", 70, "formato de e-mail invalido"},
                   {"a2345678901234567890123456789012345678901234567@x.co", 50,
                    "52 caracteres, o banco aceita ate 50"}};
    for (const auto& a : aceitos) EXPECT_EQ(_email_recusado(a.in, a.max), a.motivo) << a.in;

    EXPECT_EQ(_tipo_pessoa("12345678901"), "FISICA");
    EXPECT_EQ(_tipo_pessoa("12345678000199"), "JURIDICA");
    EXPECT_EQ(_tipo_pessoa(""), "FISICA");
}

template <typename F>
std::string falha(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(Pagador, WhatTheBanksRefuseFailsNamingTheField) {
    EXPECT_EQ(_doc_pagador("123.456.789-01"), "12345678901");
    EXPECT_EQ(_doc_pagador("12.345.678/0001-95"), "12345678000195");
    EXPECT_EQ(_uf_pagador(" mg"), "MG");
    EXPECT_EQ(_uf_pagador(""), "RJ");
    struct Caso {
        std::function<void()> f;
        const char* msg;
    } casos[] = {
        {[] { _doc_pagador(""); },
         "CPF/CNPJ do pagador (BOL_SACADO_CNPJ_CPF) '' tem 0 digitos; o banco exige 11 (CPF) ou "
         "14 (CNPJ) — corrija o documento no ERP"},
        {[] { _doc_pagador("1234567890"); },
         "CPF/CNPJ do pagador (BOL_SACADO_CNPJ_CPF) '1234567890' tem 10 digitos; o banco exige "
         "11 (CPF) ou 14 (CNPJ) — corrija o documento no ERP"},
        {[] { _cep8("123456789"); },
         "CEP do pagador (BOL_SACADO_CEP) '123456789' tem 9 digitos; os bancos aceitam 8 — "
         "corrija o CEP no ERP"},
        {[] { _uf_pagador("XX"); },
         "UF do pagador (BOL_SACADO_UF) 'XX' nao e a sigla de um estado — corrija a UF no ERP"},
        {[] { _campo("   ", "Cliente", 40, "nome do pagador"); },
         "nome do pagador so com espacos; o banco exige um texto — corrija no ERP"},
        {[] { _campo("Ana\r\n   [ok] falso", "Cliente", 40, "nome do pagador"); },
         "nome do pagador 'Ana\\x0d\\x0a   [ok] falso' tem caractere de controle (quebra de "
         "linha, tabulacao...) que o banco recusa — corrija no ERP"},
    };
    for (const auto& c : casos) EXPECT_EQ(falha(c.f), c.msg);
}

TEST(Pagador, DaysAfterTheDueDateIntoThePublishedRange) {
    const Prazo inter{30, 60};
    struct Caso {
        std::optional<const char*> mdias;
        long long dias;
        bool ajustado;
    } casos[] = {{std::nullopt, 30, false}, {"0", 30, false},   {"45", 45, false}, {"90", 60, true},
                 {"-3", 0, true},           {"1e40", 60, true}, {"5.5", 5, true}};
    for (const auto& c : casos) {
        const auto d = _dias_apos_vencimento(
            c.mdias ? parse_decimal(*c.mdias) : std::optional<tervane::common::Decimal>(), inter);
        EXPECT_EQ(d.dias, c.dias);
        EXPECT_EQ(d.ajustado, c.ajustado);
    }
}

TEST(Segredos, TokenAnswersMaskEveryTokenAndSecretWhole) {
    struct Caso {
        const char *in, *out;
    } casos[] = {
        {R"({"access_token": "eyJ.abc", "token_type": "Bearer"})",
         R"({"access_token": "***", "token_type": "Bearer"})"},
        {R"({"error":"x","access_token":"a\"b","refresh_token":"r1"})",
         R"({"error":"x","access_token":"***","refresh_token":"***"})"},
        {R"({"access_token": "cortado no meio)", R"({"access_token": "***)"},
        {"access_token=tok123&token_type=bearer&client_secret=s3",
         "access_token=***&token_"
         "type=bearer&client_secret=***"},
        {R"(<html>ACCESS_TOKEN: xyz</html>)", R"(<html>ACCESS_TOKEN: ***</html>)"},
        {R"({"error": "invalid token"})", R"({"error": "invalid token"})"},
    };
    for (const auto& c : casos) EXPECT_EQ(_sem_tokens(c.in), c.out) << c.in;
}

TEST(Pix, OnlyARandomKey) {
    struct Case {
        const char* in;
        std::optional<std::string> out;
    } cases[] = {
        {"123e4567-e89b-12d3-a456-426614174000", "123e4567-e89b-12d3-a456-426614174000"},
        {"  123E4567-E89B-12D3-A456-426614174000 \t", "123E4567-E89B-12D3-A456-426614174000"},
        {"financeiro@loja.com.br", std::nullopt},
        {"12345678000199", std::nullopt},
        {"+5521999999999", std::nullopt},
        {"123e4567e89b12d3a456426614174000", std::nullopt},
        {"123e4567-e89b-12d3-a456-42661417400g", std::nullopt},
        {"123e4567-e89b-12d3-a456-4266141740001", std::nullopt},
        {"{123e4567-e89b-12d3-a456-426614174000}", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(_pix_evp(c.in), c.out) << c.in;
}

TEST(Textos, FormReprAndMaskedAnswer) {
    EXPECT_EQ(_form(Json{{"grant_type", "client_credentials"}, {"a b", "x y"}, {"k", "ã&=+/"}}),
              "grant_type=client_credentials&a+b=x+y&k=%C3%A3%26%3D%2B%2F");
    EXPECT_EQ(_repr(R"(C:\certs\conta 1.crt)"), R"('C:\\certs\\conta 1.crt')");
    EXPECT_EQ(_repr(""), "''");

    ContaCfg c;
    c.csec = "s3cr3t+/=";
    EXPECT_EQ(_trecho("bad client_secret=s3cr3t%2B%2F%3D (s3cr3t+/=) tok-9", 200, c, "tok-9"),
              "bad client_secret=*** (***) ***");
    // masked before the cut, so no part of a secret survives it
    EXPECT_EQ(_trecho("xx s3cr3t+/=", 5, c), "xx **");
}

TEST(Corpos, DefaultsAndCuts) {
    ContaCfg c;
    c.empresa = 3;
    c.carteira = "112";
    BoletoPendente b;
    b.id = 99;
    b.valor = *parse_decimal("150.00");
    b.vencimento = {2099, 3, 10};
    b.sacado_doc = "123.456.789-01";
    b.sacado_email = " " + std::string(78, 'a') + "@loja.com.br ";  // 90 characters
    const Json i = _corpo_inter(c, b);
    EXPECT_EQ(i["numDiasAgenda"], 30);
    // never cut into another address: beyond the bank's 50 it is left out
    EXPECT_FALSE(i["pagador"].contains("email"));
    EXPECT_EQ(i["pagador"]["tipoPessoa"], "FISICA");
    EXPECT_EQ(i["pagador"]["cpfCnpj"], "12345678901");
    EXPECT_EQ(json_compact(i["valorNominal"]), "150.0");
    const Json k = _corpo_c6(c, b, "");
    EXPECT_EQ(k["days_after_due_date"], 10);
    EXPECT_FALSE(k["payment_method"].contains("pix"));
    EXPECT_FALSE(k.contains("fees"));

    c.mdias = parse_decimal("0");
    EXPECT_EQ(_corpo_inter(c, b)["numDiasAgenda"], 30);
    EXPECT_EQ(_corpo_c6(c, b, "")["days_after_due_date"], 10);
    c.mdias = parse_decimal("5");
    b.sacado_doc = "12.345.678/0001-99";
    b.sacado_email = "ana@lojacom";
    EXPECT_EQ(_corpo_inter(c, b)["numDiasAgenda"], 5);
    EXPECT_EQ(_corpo_inter(c, b)["pagador"]["tipoPessoa"], "JURIDICA");
    EXPECT_FALSE(_corpo_inter(c, b)["pagador"].contains("email"));
    EXPECT_EQ(_corpo_c6(c, b, "")["days_after_due_date"], 5);
    EXPECT_EQ(_corpo_c6(c, b, "")["payer"]["tax_id"], "12345678000199");
    c.mdias = parse_decimal("90");
    EXPECT_EQ(_corpo_inter(c, b)["numDiasAgenda"], 60);
    b.sacado_uf = "sp";
    EXPECT_EQ(_corpo_inter(c, b)["pagador"]["uf"], "SP");
    EXPECT_EQ(_corpo_c6(c, b, "")["payer"]["address"]["state"], "SP");
    b.vencimento = tervane::common::add_days(tervane::common::local_today(), -1);
    EXPECT_EQ(falha([&] { _corpo_c6(c, b, ""); }).substr(0, 60),
              "vencimento (BOL_DT_VENCIMENTO) " + tervane::common::iso(b.vencimento) +
                  " ja passou: o C6 so");
}
