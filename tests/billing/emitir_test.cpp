// The issue cycle's rules that need no bank: the cut-off, the bank list, client keys, and
// error texts without secrets.
#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <string>

#include "billing/emitir.h"
#include "billing/segredos.h"
#include "erp/db.h"

using namespace tervane::billing;
using tervane::common::Date;
using tervane::common::DateTime;
using tervane::common::Json;

namespace {

TEST(ParseDesde, DatesDateTimesAndTextThatIsNeither) {
    struct Caso {
        Json valor;
        std::optional<std::string> texto;  // as the cut-off line shows it; nullopt: no cut
    };
    const Caso casos[] = {
        {"2024-06-10", "2024-06-10"},
        {"  2024-06-10\t", "2024-06-10"},
        {"2024-06-10T12:00", "2024-06-10 12:00:00"},
        {"2024-06-10 12:00:30", "2024-06-10 12:00:30"},
        {"2024-02-29", "2024-02-29"},
        {"2023-02-29", std::nullopt},
        {"2024-06-10T24:00", std::nullopt},
        {"2024-06-10T12:60", std::nullopt},
        {"2024-06-10T12:00:00.5", std::nullopt},
        {"2024-06-10X12:00", std::nullopt},
        {"10/06/2024", std::nullopt},
        {"2024-6-1", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {nullptr, std::nullopt},
        {20240610, std::nullopt},
    };
    for (const auto& c : casos) {
        const auto corte = _parse_desde(c.valor);
        ASSERT_EQ(corte.has_value(), c.texto.has_value()) << c.valor.dump();
        if (corte) {
            EXPECT_EQ(corte_texto(*corte), *c.texto) << c.valor.dump();
        }
    }
    EXPECT_TRUE(std::holds_alternative<Date>(*_parse_desde("2024-06-10")));
    EXPECT_EQ(std::get<DateTime>(*_parse_desde("2024-06-10T08:05")),
              (DateTime{{2024, 6, 10}, 8, 5, 0}));
}

TEST(BancosDoCliente, TextCodesWithC6WhenNoneAreGiven) {
    const std::pair<Json, std::vector<std::string>> casos[] = {
        {Json::object(), {"336"}},
        {Json{{"bancos", nullptr}}, {"336"}},
        {Json{{"bancos", Json::array()}}, {"336"}},
        {Json{{"bancos", {"336", "077"}}}, {"336", "077"}},
        {Json{{"bancos", {77, "", nullptr, "336"}}}, {"77", "336"}},  // 77 is not "077"
    };
    for (const auto& [cli, esperado] : casos) EXPECT_EQ(bancos_do_cliente(cli), esperado) << cli;
    EXPECT_THROW(bancos_do_cliente(Json{{"bancos", "336"}}), std::runtime_error);
}

TEST(TextoCliente, AbsentAndNullAreEmptyOthersTheirText) {
    const Json cli{{"nome", "loja"}, {"prod", true}, {"vazio", nullptr}, {"n", 5}};
    EXPECT_EQ(texto_cliente(cli, "nome"), "loja");
    EXPECT_EQ(texto_cliente(cli, "n"), "5");
    EXPECT_EQ(texto_cliente(cli, "vazio"), "");
    EXPECT_EQ(texto_cliente(cli, "falta"), "");
}

// A failure to reach the client's database keeps its kind (the owner's alert says to check the
// server), whatever wraps it on the way; no failure carries the password.
TEST(RelancarSemSenha, TheDatabasesFailureKeepsItsKindAndNoneKeepsThePassword) {
    const tervane::config::Cliente cli{{"nome", "Loja"}, {"password", "s3nh4"}};
    const auto relancado = [&](const std::exception& e) -> std::exception_ptr {
        try {
            relancar_sem_senha(cli, e);
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    };
    const tervane::erp::ErroConexao conexao("servidor do ERP fora do ar", "login s3nh4 recusado");
    const auto uma = relancado(conexao);
    try {
        std::rethrow_exception(uma);
    } catch (const ErroBaseInacessivel& e) {
        EXPECT_EQ(std::string(e.what()).find("s3nh4"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("servidor do ERP fora do ar"), std::string::npos);
        // Raised again through a second catch: still the database's.
        EXPECT_THROW(std::rethrow_exception(relancado(e)), ErroBaseInacessivel);
    }
    try {
        std::rethrow_exception(relancado(std::runtime_error("tabela s3nh4 ausente")));
    } catch (const ErroBaseInacessivel&) {
        ADD_FAILURE() << "not the database's";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "tabela *** ausente");
    }
}

}  // namespace
