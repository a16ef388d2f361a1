// The Cloud API's error code read from a refusal, as Meta and what stands before it answer.
#include "reminders/waba_erros.h"

#include <gtest/gtest.h>

using namespace tervane::reminders;

TEST(CodigoGraph, OnlyAnIntegerCodeInsideTheErrorObjectCounts) {
    const struct {
        const char* resposta;
        std::optional<long> codigo;
    } casos[] = {
        {R"({"error": {"message": "(#131026) Message undeliverable", "code": 131026}})", 131026},
        {R"({"error": {"code": 190, "error_subcode": 463}})", 190},
        {R"({"error": {"code": "132001"}})", std::nullopt},
        {R"({"error": "bad"})", std::nullopt},
        {R"({"code": 131026})", std::nullopt},
        {R"([{"error": {"code": 1}}])", std::nullopt},
        {"<html>502 Bad Gateway</html>", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : casos) EXPECT_EQ(codigo_graph(c.resposta), c.codigo) << c.resposta;
}

TEST(ErroWaba, EachCodeOfTheTableHasItsAction) {
    for (long c : {132000L, 132001L, 132005L, 132007L, 132012L, 190L}) {
        ASSERT_TRUE(erro_waba(c)) << c;
        EXPECT_EQ(erro_waba(c)->acao, AcaoWaba::parar_canal) << c;
        EXPECT_NE(linha_erro_waba(c, "x").find(std::to_string(c)), std::string::npos);
    }
    for (long c : {130429L, 131056L, 80007L}) EXPECT_EQ(erro_waba(c)->acao, AcaoWaba::repetir);
    EXPECT_EQ(erro_waba(131026)->acao, AcaoWaba::sem_whatsapp);
    EXPECT_EQ(linha_erro_waba(131026, "5521987654321@c.us"),
              "   [!] o numero 5521987654321 nao recebe mensagens de WhatsApp (sem WhatsApp ou "
              "app antigo): peca outro numero ao pagador (Cloud API 131026)");
    for (long c : {0L, 100L, 131000L, 131047L}) EXPECT_EQ(erro_waba(c), nullptr) << c;
}
