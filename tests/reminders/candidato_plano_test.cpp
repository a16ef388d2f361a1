// The plan's compact record gives back exactly what it was given.
#include "reminders/candidato_plano.h"

#include <gtest/gtest.h>

#include <tuple>

#include "notify/formatos.h"

using namespace tervane::reminders;
using tervane::common::Date;
using tervane::common::DateTime;
using tervane::common::Decimal;
using tervane::common::parse_decimal;
using tervane::notify::Candidato;

namespace {

// Every field but those a plan never reads.
auto campos(const Candidato& c) {
    return std::tie(c.emp, c.bid, c.doc, c.nome, c.doc_cli, c.valor, c.venc, c.pix, c.linha,
                    c.email, c.cel, c.tel, c.lancamento);
}

TEST(CandidatoPlano, EveryFieldComesBackPresentEmptyOrAbsent) {
    Candidato cheio;
    cheio.emp = 2;
    cheio.bid = 9007199254740993;
    cheio.doc = "NF 1";
    cheio.nome = "Jos\xC3\xA9 da Silva";
    cheio.doc_cli = "12.345.678/0001-90";
    cheio.valor = parse_decimal("1234.50");
    cheio.venc = {2027, 3, 8};
    cheio.pix = std::string(600, 'p') + '\0' + "fim";  // longer than any short text
    cheio.linha = "";
    cheio.email = "  a@b.com ";
    cheio.cel = "(11) 98888-7777";
    cheio.tel = "";
    cheio.lancamento = DateTime{{2025, 2, 1}, 8, 30, 0, 5};
    EXPECT_EQ(campos(completo(compactar(cheio))), campos(cheio));

    Candidato vazio;  // every optional absent
    const auto p = compactar(vazio);
    EXPECT_EQ(p.bloco, nullptr);
    EXPECT_EQ(campos(completo(p)), campos(vazio));

    Candidato so_data = cheio;
    so_data.emp.reset();
    so_data.doc.reset();
    so_data.tel.reset();
    so_data.lancamento = Date{2025, 2, 1};
    EXPECT_EQ(campos(completo(compactar(so_data))), campos(so_data));
    const auto q = compactar(so_data);
    EXPECT_EQ(texto(q, Texto::doc), std::nullopt);
    EXPECT_EQ(texto(q, Texto::nome), "Jos\xC3\xA9 da Silva");
    EXPECT_EQ(texto(q, Texto::linha), "");
    EXPECT_EQ(texto_ou_vazio(q, Texto::tel), "");
    EXPECT_EQ(texto(q, Texto::email), "  a@b.com ");
}

// Whole cents are kept as a count, anything else as its exact text: the amount, its check
// and its printed form stay what the full record gives.
TEST(CandidatoPlano, AmountsComeBackExactAndPrintAsBefore) {
    const char* casos[] = {"1234.5",
                           "0.01",
                           "0",
                           "-10",
                           "0.005",
                           "0.004",
                           "2.675",
                           "-0.001",
                           "12.3456",
                           "1e20",
                           "0.125",
                           "-0.005",
                           "90071992547409.91",
                           "90071992547409.92",
                           "1e-30"};
    for (const char* v : casos) {
        Candidato c;
        c.valor = parse_decimal(v);
        const auto p = compactar(c);
        EXPECT_EQ(valor(p), c.valor) << v;
        EXPECT_EQ(sem_valor(p), tervane::notify::sem_valor(c.valor)) << v;
        EXPECT_EQ(brl(p), tervane::notify::brl(c.valor)) << v;
    }
    const auto nenhum = compactar(Candidato{});
    EXPECT_EQ(valor(nenhum), std::nullopt);
    EXPECT_TRUE(sem_valor(nenhum));
    EXPECT_EQ(brl(nenhum), "0,00");
}

}  // namespace
