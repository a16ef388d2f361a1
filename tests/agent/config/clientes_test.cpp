#include <gtest/gtest.h>

#include "agent/config/clientes.h"
#include "agent/pasta_temp.h"
#include "common/output.h"
#include "platform/protect.h"

namespace fs = std::filesystem;
using namespace tervane::config;
using tervane::common::Json;
using tervane::testing::ler;
using tervane::testing::PastaTemp;

namespace {

struct Pastas {
    PastaTemp t;
    fs::path data = t.dir / "data", base = t.dir / "base";
    Pastas() {
        fs::create_directories(data);
        fs::create_directories(base);
    }
};

std::string mensagem_de(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    ADD_FAILURE() << "no failure";
    return "";
}

}  // namespace

TEST(Clientes, FolderOrderAndByteOrderMark) {
    Pastas p;
    EXPECT_TRUE(carregar_clientes(p.data, p.base).empty());

    const std::string lista = R"([{"nome": "Loja Ç", "extra": {"x": 1}}, {"nome": "B"}])";
    p.t.escrever("base/clientes.json", "\xEF\xBB\xBF" + lista);
    auto got = carregar_clientes(p.data, p.base);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], Json::parse(R"({"nome": "Loja Ç", "extra": {"x": 1}})"));
    EXPECT_EQ(got[0].begin().key(), "nome");  // file order kept
    EXPECT_EQ(got[1]["nome"], "B");

    // Once the data folder has its copy, it wins; read anew on every call.
    p.t.escrever("data/clientes.json", lista.substr(0, lista.find(", {")) + "]");
    got = carregar_clientes(p.data, p.base);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["nome"], "Loja Ç");
}

TEST(Clientes, BadFileFailsWithoutTryingTheOther) {
    // The name nested 11,000 deep once overflowed the stack in whatever printed it.
    const std::string fundo =
        "[{\"nome\": " + std::string(11000, '[') + std::string(11000, ']') + "}]";
    struct Caso {
        std::string conteudo;
        const char* trecho;
    } casos[] = {
        {"[{\"nome\": \"A\",]", "parse error"},
        {fundo, "JSON aninhado demais: mais de 64 niveis"},
        {"\xEF\xBB\xBF{\"nome\": \"A\"}", "deve conter uma lista"},
        {"[{\"nome\": \"A\"}, 3]", "o cliente 2 nao e um objeto"},
    };
    for (const auto& c : casos) {
        Pastas p;
        p.t.escrever("data/clientes.json", c.conteudo);
        p.t.escrever("base/clientes.json", R"([{"nome": "reserva"}])");
        const auto msg = mensagem_de([&] { carregar_clientes(p.data, p.base); });
        EXPECT_NE(msg.find(c.trecho), std::string::npos) << msg;
        EXPECT_NE(msg.find((p.data / "clientes.json").string()), std::string::npos) << msg;
    }
}

TEST(Clientes, TrueFalseKeyOfAnotherKindNamesTheFileTheClientAndTheKey) {
    EXPECT_TRUE(_booleano(Json{{"prod", true}}, "prod", false));
    EXPECT_FALSE(_booleano(Json{{"prod", nullptr}}, "prod", false));
    EXPECT_TRUE(_booleano(Json::object(), "prod", true));
    EXPECT_EQ(mensagem_de([] {
                  _booleano(Json{{"nome", "Loja"}, {"prod", "yes"}}, "prod", false);
              }),
              "clientes.json: cliente 'Loja': a chave \"prod\" deve ser true ou false, veio "
              "\"yes\"");
    EXPECT_EQ(
        mensagem_de([] {
            _booleano(Json{{"prod", 1}}, "prod", false);
        }),
        "clientes.json: cliente '(sem nome)': a chave \"prod\" deve ser true ou false, veio 1");
}

TEST(Clientes, ParserMessageDoesNotQuoteTheFile) {
    Pastas p;
    p.t.escrever("data/clientes.json", R"([{"nome": "A", "password": "s3gr3d0)");
    const auto msg = mensagem_de([&] { carregar_clientes(p.data, p.base); });
    EXPECT_NE(msg.find("parse error at line 1"), std::string::npos) << msg;
    EXPECT_EQ(msg.find("s3gr3d0"), std::string::npos) << msg;
}

TEST(Clientes, ProtectedValuesTurnedBackPlainOnesUnchanged) {
    Pastas p;
    Json lista = Json::array();
    lista.push_back(
        {{"nome", "A"},
         {"password", tervane::platform::proteger("senha çom acento")},
         {"lembretes",
          {{"ativo", true},
           {"whatsapp",
            {{"modo", "waba"}, {"waba", {{"token", tervane::platform::proteger("EAAB-tok")}}}}}}}});
    lista.push_back({{"nome", "B"}, {"password", "masterkey"}, {"lembretes", {{"whatsapp", 1}}}});
    p.t.escrever("data/clientes.json", lista.dump());

    const auto got = carregar_clientes(p.data, p.base);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0]["password"], "senha çom acento");
    EXPECT_EQ(got[0]["lembretes"]["whatsapp"]["waba"]["token"], "EAAB-tok");
    EXPECT_EQ(got[0]["lembretes"]["ativo"], true);
    EXPECT_EQ(got[1]["password"], "masterkey");
    EXPECT_EQ(got[1]["lembretes"]["whatsapp"], 1);
}

TEST(Clientes, ValueProtectedElsewhereFailsTheLoadNamingTheKey) {
    // Well-formed but sealed under another key: what a copy from another machine looks like.
    const std::string alheio =
        "dpapi:AQAAANCMnd8BFdERjHoAwE/Cl+sBAAAAJ0ZXE2v1lUeHHKNOBjMRBAQAAAACAAAAAAADZgAAwAAAABAA";
    struct Caso {
        Json cliente;
        std::string esperado;
    } casos[] = {
        {{{"nome", "Loja X"}, {"password", alheio}},
         "clientes.json: senha protegida de 'Loja X' (chave password) nao pode ser lida nesta "
         "maquina"},
        {{{"nome", "Loja Y"}, {"lembretes", {{"whatsapp", {{"waba", {{"token", alheio}}}}}}}},
         "clientes.json: token protegido de 'Loja Y' (chave lembretes.whatsapp.waba.token) nao "
         "pode ser lido nesta maquina"},
        {{{"password", "dpapi:nao-e-base64!"}},
         "clientes.json: senha protegida de '#1' (chave password) nao pode ser lida nesta "
         "maquina"},
    };
    for (const auto& c : casos) {
        Pastas p;
        p.t.escrever("data/clientes.json", Json::array({c.cliente}).dump());
        const auto msg = mensagem_de([&] { carregar_clientes(p.data, p.base); });
        EXPECT_EQ(msg, c.esperado);
    }
}

TEST(Clientes, ValueProtectedElsewhereCanStaySealedInItsOwnEntry) {
    const std::string alheio =
        "dpapi:AQAAANCMnd8BFdERjHoAwE/Cl+sBAAAAJ0ZXE2v1lUeHHKNOBjMRBAQAAAACAAAAAAADZgAAwAAAABAA";
    Pastas p;
    Json lista = Json::array();
    lista.push_back({{"nome", "Copiada"},
                     {"password", alheio},
                     {"lembretes", {{"whatsapp", {{"waba", {{"token", alheio}}}}}}}});
    lista.push_back({{"nome", "Daqui"}, {"password", tervane::platform::proteger("s3nha")}});
    p.t.escrever("data/clientes.json", lista.dump());

    const auto got = carregar_clientes(p.data, p.base, Ilegivel::fica_lacrado);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0]["password"], alheio);
    EXPECT_EQ(got[0]["lembretes"]["whatsapp"]["waba"]["token"], alheio);
    EXPECT_EQ(got[1]["password"], "s3nha");
    // The default still fails the whole list.
    EXPECT_NE(mensagem_de([&] { carregar_clientes(p.data, p.base); }).find("'Copiada'"),
              std::string::npos);
}

TEST(AgentCfg, DefaultsAsOneRecord) {
    PastaTemp t;
    const Json padrao = Json::parse(R"({"intervalo": 300, "dias": 7, "fbclient": ""})");
    const std::pair<const char*, std::string> casos[] = {
        {"absent", ""}, {"invalid", "{\"intervalo\": "}, {"a list", "[1]"}, {"a number", "60"}};
    for (const auto& [nome, conteudo] : casos) {
        const fs::path f = t.dir / nome / "agent.json";
        if (!conteudo.empty()) t.escrever(fs::path(nome) / "agent.json", conteudo);
        const Json got = _load_agent_cfg(f);
        EXPECT_EQ(got, padrao) << nome;
        EXPECT_EQ(got.dump(), padrao.dump()) << nome;  // key order too
    }
    fs::create_directories(t.dir / "pasta" / "agent.json");  // unreadable as a file
    EXPECT_EQ(_load_agent_cfg(t.dir / "pasta" / "agent.json"), padrao);
}

TEST(AgentCfg, OnlyIntervaloThenWriteBackKeepsUnknownKeys) {
    PastaTemp t;
    const fs::path f =
        t.escrever("agent.json", "\xEF\xBB\xBF{\"intervalo\": 60, \"cor\": \"azul\"}");
    AgentCfg cfg = _load_agent_cfg(f);
    EXPECT_EQ(intervalo_de(cfg), 60);
    EXPECT_EQ(dias_de(cfg), 7);
    EXPECT_FALSE(cfg.contains("fbclient"));

    cfg["intervalo"] = 120;
    cfg["fbclient"] = "C:\\Firebird\\fbclient.dll";
    cfg["obs"] = "manutenção";
    _save_agent_cfg(f, cfg);
    EXPECT_EQ(ler(f),
              "{\n"
              "  \"intervalo\": 120,\n"
              "  \"cor\": \"azul\",\n"
              "  \"fbclient\": \"C:\\\\Firebird\\\\fbclient.dll\",\n"
              "  \"obs\": \"manutenção\"\n"
              "}");
    EXPECT_EQ(_load_agent_cfg(f), cfg);
}

TEST(AgentCfg, NumbersWhereTheyAreUsedWithALineForABadOne) {
    // Read from the file, as the window writes it or a person edits it.
    struct Caso {
        const char* json;
        int intervalo, dias;
        std::vector<std::string> linhas;
        int dias_max = DIAS_MAX_PADRAO;
    } casos[] = {
        {R"({})", 300, 7, {}},
        {"{\n  \"intervalo\": 300,\n  \"dias\": 7,\n  \"fbclient\": \"\"\n}", 300, 7, {}},
        {R"({"intervalo": 1, "dias": 30})", 1, 30, {}},
        {R"({"intervalo": 86400, "dias": 3650})", 86400, 3650, {}},
        {R"({"intervalo": 60.0, "dias": 0})", 60, 0, {}},
        {R"({"intervalo": " 60", "dias": "3"})", 60, 3, {}},
        {R"({"intervalo": 2.5, "dias": 1.5})",
         300,
         7,
         {R"(agent.json: a chave "intervalo" deve ser um numero inteiro de 1 a 86400, veio 2.5; usado 300)",
          R"(agent.json: a chave "dias" deve ser um numero inteiro de 0 a 3650, veio 1.5; usado 7)"}},
        {R"({"intervalo": 0, "dias": -1})",
         300,
         7,
         {R"(agent.json: a chave "intervalo" deve ser um numero inteiro de 1 a 86400, veio 0; usado 300)",
          R"(agent.json: a chave "dias" deve ser um numero inteiro de 0 a 3650, veio -1; usado 7)"}},
        {R"({"intervalo": 3000000000, "dias": null})",
         300,
         7,
         {R"(agent.json: a chave "intervalo" deve ser um numero inteiro de 1 a 86400, veio 3000000000; usado 300)"}},
        {R"({"intervalo": true, "dias": "uma semana"})",
         300,
         7,
         {R"(agent.json: a chave "intervalo" deve ser um numero inteiro de 1 a 86400, veio true; usado 300)",
          R"(agent.json: a chave "dias" deve ser um numero inteiro de 0 a 3650, veio "uma semana"; usado 7)"}},
        {R"({"dias_max": 90})", 300, 7, {}, 90},
        {R"({"dias_max": 0})", 300, 7, {}, 0},
        {R"({"dias_max": 5000})",
         300,
         7,
         {R"(agent.json: a chave "dias_max" deve ser um numero inteiro de 0 a 3650, veio 5000; usado 400)"},
         400},
    };
    PastaTemp t;
    std::vector<std::string> linhas;
    tervane::common::set_output_sink([&](std::string_view l) { linhas.emplace_back(l); });
    for (const auto& c : casos) {
        linhas.clear();
        const AgentCfg cfg = _load_agent_cfg(t.escrever("agent.json", c.json));
        EXPECT_EQ(intervalo_de(cfg), c.intervalo) << c.json;
        EXPECT_EQ(dias_de(cfg), c.dias) << c.json;
        EXPECT_EQ(dias_max_de(cfg), c.dias_max) << c.json;
        EXPECT_EQ(linhas, c.linhas) << c.json;
    }
    tervane::common::set_output_sink({});
}
