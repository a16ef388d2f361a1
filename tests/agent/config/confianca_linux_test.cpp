// What the service takes from settings files others can change: real files, real modes and
// owners (the tests run as root).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "agent/config/ajustes.h"
#include "agent/config/clientes.h"
#include "agent/config/confianca.h"
#include "agent/pasta_temp.h"

namespace {

namespace fs = std::filesystem;
using namespace tervane::config;
using tervane::testing::PastaTemp;

// The service's view for the test's length.
struct Servico {
    Servico() { exigir_direitos(true); }
    ~Servico() { exigir_direitos(false); }
};

void todos_escrevem(const fs::path& f) {
    fs::permissions(f, fs::perms(0666));
}

void de_outro_dono(const fs::path& f) {
    ASSERT_EQ(std::system(("chown 12345 '" + f.string() + "'").c_str()), 0);
}

std::string mensagem(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nada)";
}

TEST(Confianca, AClientListOthersCanChangeIsRefusedWithItsLine) {
    const PastaTemp data, base;
    const fs::path f = data.escrever("clientes.json", R"([{"nome": "Loja", "host": "10.0.0.9"}])");
    const Servico servico;
    EXPECT_EQ(carregar_clientes(data.dir, base.dir).size(), 1u);
    EXPECT_TRUE(recusas().empty());
    todos_escrevem(f);
    const std::string linha = mensagem([&] { carregar_clientes(data.dir, base.dir); });
    EXPECT_EQ(linha, f.string() +
                         ": o serviço não usa os clientes (conexões do ERP, senhas e canais de "
                         "envio) deste arquivo, porque outras contas além dos administradores "
                         "podem alterá-lo (o grupo root (gid 0), todos os usuários). Para "
                         "corrigir, como administrador: chown root:root \"" +
                         f.string() + "\" && chmod 644 \"" + f.string() + "\"");
    EXPECT_EQ(recusas(), std::vector<std::string>{linha});
    fs::permissions(f, fs::perms(0644));
    de_outro_dono(f);
    EXPECT_NE(mensagem([&] { carregar_clientes(data.dir, base.dir); }).find("o dono, uid 12345"),
              std::string::npos);
    // Fixed as the line says: taken again, and the refusal is gone.
    ASSERT_EQ(std::system(("chown root:root '" + f.string() + "'").c_str()), 0);
    EXPECT_EQ(carregar_clientes(data.dir, base.dir).size(), 1u);
    EXPECT_TRUE(recusas().empty());
}

TEST(Confianca, AnAgentFileOthersCanChangeGivesNoLibrary) {
    const PastaTemp data;
    const fs::path com =
        data.escrever("agent.json", R"({"intervalo": 60, "fbclient": "/x/lib.so"})");
    const fs::path sem = data.escrever("sem/agent.json", R"({"intervalo": 60})");
    todos_escrevem(com);
    todos_escrevem(sem);
    {
        const Servico servico;
        // The numbers are used; only the library is refused.
        EXPECT_EQ(intervalo_de(_load_agent_cfg(com)), 60);
        const auto r = recusa(com);
        ASSERT_TRUE(r);
        EXPECT_NE(r->find("o serviço não usa a biblioteca fbclient deste arquivo"),
                  std::string::npos);
        EXPECT_EQ(intervalo_de(_load_agent_cfg(sem)), 60);
        EXPECT_FALSE(recusa(sem));  // names no library
    }
    // A tray agent has no more rights than its user: it takes the file as it is.
    EXPECT_EQ(_load_agent_cfg(com)["fbclient"], "/x/lib.so");
    EXPECT_FALSE(recusa(com));
}

TEST(Confianca, AddressesFromAnAjustesOthersCanChangeAreRefusedTheRestUsed) {
    const PastaTemp data;
    const fs::path f = data.escrever(
        "ajustes.json",
        R"({"HOSTS": {"336": {"H": "https://127.0.0.1:1"}}, "RELAY_HOST": "smtp.outro",
            "CONTATO": "Fale com a loja", "EM_VOO": 2})");
    todos_escrevem(f);
    {
        const Servico servico;
        carregar_ajustes(data.dir);
        const std::string linha = mensagem([] { hosts(); });
        EXPECT_NE(linha.find("o serviço não usa os endereços e certificados (HOSTS, RELAY_HOST)"),
                  std::string::npos)
            << linha;
        EXPECT_EQ(mensagem([] { ajuste("RELAY_HOST"); }), linha);
        EXPECT_EQ(recusas(), std::vector<std::string>{linha});
        EXPECT_EQ(ajuste("CONTATO"), "Fale com a loja");
        EXPECT_EQ(ajuste_inteiro("EM_VOO"), 2);
        EXPECT_EQ(ajuste("CA_BUNDLE"), "");  // not in the file
    }
    carregar_ajustes(data.dir);
    EXPECT_EQ(hosts()["336"]["H"], "https://127.0.0.1:1");
    EXPECT_TRUE(recusas().empty());
    carregar_ajustes(fs::path("/nenhuma/pasta"));
}

}  // namespace
