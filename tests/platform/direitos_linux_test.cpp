// Who can change a settings file, from its owner and mode, and the restricted rights, on real
// files (the tests run as root).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "common/files.h"
#include "platform/direitos.h"

namespace {

namespace fs = std::filesystem;
using namespace tervane::platform;

constexpr unsigned OUTRO = 12345;  // an account nobody has

TEST(Direitos, WhoBesidesRootCanWrite) {
    struct Caso {
        unsigned dono, modo, eu;
        std::vector<std::string> escritores;
    };
    const Caso casos[] = {
        {0, 0644, 0, {}},
        {0, 0600, 0, {}},
        {0, 0664, 0, {"o grupo root (gid 0)"}},
        {0, 0666, 0, {"o grupo root (gid 0)", "todos os usuários"}},
        {0, 0646, 0, {"todos os usuários"}},
        {OUTRO, 0644, 0, {"o dono, uid 12345"}},
        {OUTRO, 0444, 0, {"o dono, uid 12345"}},  // the owner may chmod it back
        {OUTRO, 0644, OUTRO, {}},                 // a service run by that account itself
    };
    for (const auto& c : casos) {
        EXPECT_EQ(_escritores_modo(c.dono, 0, c.modo, c.eu), c.escritores)
            << c.dono << " " << std::oct << c.modo;
    }
}

TEST(Direitos, RealFilesAndTheRestrictedRights) {
    ASSERT_TRUE(pode_restringir_escrita());
    const fs::path dir =
        fs::temp_directory_path() / ("tervane_direitos_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    const fs::path f = dir / "agent.json";
    tervane::common::write_file(f, "{}");
    fs::permissions(f, fs::perms(0644));
    EXPECT_EQ(ler_com_direitos(f).escritores, std::vector<std::string>{});
    fs::permissions(f, fs::perms(0666));
    EXPECT_EQ(ler_com_direitos(f).escritores,
              (std::vector<std::string>{"o grupo root (gid 0)", "todos os usuários"}));
    fs::permissions(f, fs::perms(0644));
    ASSERT_EQ(std::system(("chown 12345:12345 '" + f.string() + "'").c_str()), 0);
    EXPECT_EQ(ler_com_direitos(f).escritores, std::vector<std::string>{"o dono, uid 12345"});
    fs::permissions(f, fs::perms(0666));
    restringir_escrita(f);
    const ComDireitos lido = ler_com_direitos(f);
    EXPECT_EQ(lido.escritores, std::vector<std::string>{});
    EXPECT_EQ(lido.conteudo, "{}");
    EXPECT_EQ(fs::status(f).permissions(), fs::perms(0644));
    EXPECT_EQ(comando_restringir(f),
              "chown root:root \"" + f.string() + "\" && chmod 644 \"" + f.string() + "\"");
    EXPECT_THROW(ler_com_direitos(dir), std::runtime_error);  // a folder is no file
    fs::remove_all(dir);
}

}  // namespace
