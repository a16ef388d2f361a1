#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "notify/candidato.h"
#include "notify/wa_gateway.h"
#include "platform/processo.h"

namespace {

using namespace tervane;
using namespace tervane::notify::wa;
using std::optional;
using std::string_view;

TEST(WaNum, FirstBrazilianMobileNumber) {
    const struct {
        optional<string_view> cel, tel;
        optional<std::string> esperado;
    } casos[] = {
        {"(21) 98765-4321", std::nullopt, "5521987654321@c.us"},
        {"5521987654321", std::nullopt, "5521987654321@c.us"},
        {"+55 21 98765 4321", std::nullopt, "5521987654321@c.us"},
        {"005521987654321", std::nullopt, "5521987654321@c.us"},
        {"021987654321", std::nullopt, "5521987654321@c.us"},
        {"552133334444", std::nullopt, std::nullopt},         // 55 + landline
        {"2133334444", std::nullopt, std::nullopt},           // landline
        {"21887654321", std::nullopt, std::nullopt},          // third digit not 9
        {"55987654321", std::nullopt, "5555987654321@c.us"},  // area code 55
        {"5555987654321", std::nullopt, "5555987654321@c.us"},
        {"123", "(11) 91234-5678", "5511912345678@c.us"},
        {"(11) 91234-5678", "(21) 98765-4321", "5511912345678@c.us"},
        {std::nullopt, std::nullopt, std::nullopt},
        {"", "", std::nullopt},
        {"0000", "abc", std::nullopt},
        {"\xD9\xA1\xD9\xA2", std::nullopt, std::nullopt},  // non-ASCII digits are not digits
        {"5521987654321 ramal 2", std::nullopt, std::nullopt},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(wa_num({c.cel, c.tel}), c.esperado)
            << c.cel.value_or("(null)") << " / " << c.tel.value_or("(null)");
    }
    EXPECT_EQ(wa_num({}), std::nullopt);
    notify::Candidato c;
    c.cel = "123";
    c.tel = "(11) 91234-5678";
    EXPECT_EQ(wa_num({c.cel, c.tel}), "5511912345678@c.us");
    EXPECT_EQ(wa_num({"1", "2", "11 9 1234 5678"}), "5511912345678@c.us");
}

TEST(WaGateway, RequestIsOneCompactLineWithTextKept) {
    EXPECT_EQ(_pedido("5521987654321@c.us", "Ol\xC3\xA1, Jo\xC3\xA3o!\n\n*PIX* \"x\" \\ \t"),
              "{\"to\": \"5521987654321@c.us\", \"message\": \"Ol\xC3\xA1, Jo\xC3\xA3o!\\n\\n*PIX* "
              "\\\"x\\\" \\\\ \\t\"}");
    // Bytes that are not UTF-8 are dropped rather than failing the send.
    EXPECT_EQ(_pedido("x",
                      "a\xff"
                      "b"),
              "{\"to\": \"x\", \"message\": \"ab\"}");
}

TEST(WaGateway, SshCommand) {
    EXPECT_EQ(_comando(), (std::vector<std::string>{
                              "ssh", "-p", "2222", "-o", "BatchMode=yes", "-o", "ConnectTimeout=20",
                              "root@gw.velmora.com.br",
                              "curl -s -X POST 127.0.0.1:7079/send-message -H 'Content-Type: "
                              "application/json' -d @-"}));
}

platform::Resultado sh(const std::string& script, const std::string& entrada = "",
                       std::chrono::milliseconds limite = std::chrono::seconds(30)) {
    return platform::executar({{"sh", "-c", script}, entrada, limite});
}

TEST(Processo, InputOutputErrorAndStatus) {
    const auto r = sh("tr a-z A-Z; echo erro >&2; exit 7", "ola\nmundo");
    EXPECT_EQ(r.saida, "OLA\nMUNDO");
    EXPECT_EQ(r.erro, "erro\n");
    EXPECT_EQ(r.status, 7);
    EXPECT_FALSE(r.esgotado);
    // More than a pipe holds in both directions at once.
    const std::string grande(3 << 20, 'x');
    const auto eco = sh("cat; cat /dev/null >&2", grande);
    EXPECT_EQ(eco.saida.size(), grande.size());
    EXPECT_EQ(eco.status, 0);
    // A child that stops reading its input early.
    const auto cedo = sh("head -c 3", grande);
    EXPECT_EQ(cedo.saida, "xxx");
    EXPECT_EQ(cedo.status, 0);
}

TEST(Processo, TimeLimitKillsTheWholeTreeAndReapsIt) {
    // The child prints its id and its grandchild's, then hangs with the pipes open.
    const auto r = sh("sleep 60 & echo $$ $!; wait", "", std::chrono::milliseconds(500));
    EXPECT_TRUE(r.esgotado);
    EXPECT_EQ(r.status, -1);
    const std::string filho = r.saida.substr(0, r.saida.find(' '));
    const std::string neto =
        r.saida.substr(r.saida.find(' ') + 1, r.saida.find('\n') - filho.size() - 1);
    ASSERT_FALSE(filho.empty());
    EXPECT_FALSE(std::filesystem::exists("/proc/" + filho)) << "zumbi ou vivo: " << filho;
    // The grandchild is not ours to reap; once its SIGKILL is delivered (a moment later on a
    // busy machine) it is gone or a zombie of init, never running.
    const auto estado_neto = [&] {
        std::string estado;
        std::ifstream in("/proc/" + neto + "/stat");
        std::getline(in, estado);
        return estado;
    };
    std::string estado = estado_neto();
    for (int i = 0; i < 100 && !estado.empty() && estado.find(") Z") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        estado = estado_neto();
    }
    EXPECT_TRUE(estado.empty() || estado.find(") Z") != std::string::npos) << estado;
}

TEST(Processo, AProgramThatCannotStart) {
    EXPECT_THROW(platform::executar({{"programa-que-nao-existe-xyz"}, "", std::chrono::seconds(5)}),
                 platform::ErroInicio);
    EXPECT_THROW(platform::executar({{}, "", std::chrono::seconds(5)}), platform::ErroInicio);
}

}  // namespace
