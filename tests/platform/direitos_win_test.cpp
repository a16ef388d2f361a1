// Who can change a settings file, over security descriptors written in SDDL, and over files of
// this machine's own (under wine, rights are what the Linux mode shows).
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "common/files.h"
#include "platform/direitos.h"

namespace {

namespace fs = std::filesystem;
using namespace tervane::platform;

constexpr const char* USUARIO = "S-1-5-21-1-2-3-1001";
constexpr const char* ADMIN = "S-1-5-21-1-2-3-500";  // a member of Administrators
constexpr const char* USERS = "S-1-5-32-545";
constexpr const char* TI = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

struct Caso {
    const char* nome;
    std::string sddl;
    std::vector<std::string> escritores;
};

TEST(Direitos, WhoBesidesTheAdministratorsCanWrite) {
    const std::string u = USUARIO, a = ADMIN, ti = TI;
    const Caso casos[] = {
        {"Users can modify", "O:BAD:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;0x1301bf;;;BU)", {USERS}},
        {"only Administrators and SYSTEM, Users read",
         "O:BAD:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;0x1200a9;;;BU)",
         {}},
        {"Users Modify inherited from the data folder",
         "O:BAD:AI(A;ID;FA;;;BA)(A;ID;FA;;;SY)(A;ID;0x1301bf;;;BU)",
         {USERS}},
        {"Everyone may write", "O:SYD:(A;;FA;;;SY)(A;;GW;;;WD)", {"S-1-1-0"}},
        {"Authenticated Users may append", "O:BAD:(A;;FA;;;BA)(A;;0x4;;;AU)", {"S-1-5-11"}},
        {"Users may rewrite the rights", "O:BAD:(A;;FA;;;BA)(A;;WD;;;BU)", {USERS}},
        {"CREATOR OWNER passes down to new files only",
         "O:BAD:(A;;FA;;;BA)(A;OICIIO;FA;;;CO)(A;;FR;;;BU)",
         {}},
        {"a file a user made under ProgramData's defaults",
         "O:" + u + "D:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;FA;;;" + u + ")(A;ID;0x1200a9;;;BU)",
         {USUARIO}},
        {"a user owner may rewrite the list", "O:" + u + "D:P(A;;FA;;;BA)(A;;FA;;;SY)", {USUARIO}},
        {"OWNER RIGHTS of an administrators' file", "O:BAD:(A;;FA;;;OW)(A;;FA;;;SY)", {}},
        {"OWNER RIGHTS of a user's file", "O:" + u + "D:(A;;FA;;;OW)", {USUARIO}},
        // No access list is everyone's (wine reads NO_ACCESS_CONTROL as an empty list).
        {"no access list", "O:BA", {"S-1-1-0"}},
        {"an empty access list: only the owner", "O:BAD:P", {}},
        {"a deny entry before the grant makes no grant safe",
         "O:BAD:(D;;FW;;;BU)(A;;FA;;;BA)(A;;0x1301bf;;;BU)",
         {USERS}},
        {"a deny entry alone grants nothing", "O:BAD:(D;;FA;;;WD)(A;;FA;;;BA)(A;;FA;;;SY)", {}},
        {"an administrator's own account", "O:" + a + "D:P(A;;FA;;;" + a + ")(A;;FA;;;SY)", {}},
        {"TrustedInstaller", "O:" + ti + "D:P(A;;FA;;;" + ti + ")(A;;0x1200a9;;;BU)", {}},
        {"reading, executing and deleting are not writing",
         "O:BAD:(A;;FA;;;BA)(A;;0x1301a9;;;BU)",
         {}},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(_escritores_sddl(c.sddl, {ADMIN}), c.escritores) << c.nome << ": " << c.sddl;
    }
    EXPECT_THROW(_escritores_sddl("D:(nada)", {}), std::invalid_argument);
}

fs::path temporario() {
    const fs::path d =
        fs::temp_directory_path() / ("tervane_direitos_" + std::to_string(std::random_device{}()));
    fs::create_directories(d);
    return d;
}

// This account (under wine, an administrator) made the file: no one else can change it, and the
// restricted rights keep it that way.
TEST(Direitos, AFileOfThisAdministratorAndItsRestrictedRights) {
    const fs::path dir = temporario();
    const fs::path f = dir / "agent.json";
    tervane::common::write_file(f, "{\"fbclient\": \"x\"}");
    ComDireitos lido = ler_com_direitos(f);
    EXPECT_EQ(lido.conteudo, "{\"fbclient\": \"x\"}");
    EXPECT_EQ(lido.escritores, std::vector<std::string>{});
    ASSERT_TRUE(pode_restringir_escrita());
    restringir_escrita(f);
    lido = ler_com_direitos(f);
    EXPECT_EQ(lido.conteudo, "{\"fbclient\": \"x\"}");
    EXPECT_EQ(lido.escritores, std::vector<std::string>{});
    EXPECT_THROW(ler_com_direitos(dir / "nenhum.json"), std::runtime_error);
    EXPECT_EQ(comando_restringir(f).find("icacls \""), 0u);
    fs::remove_all(dir);
}

}  // namespace
