#include <gtest/gtest.h>

#include "agent/config/paths.h"
#include "agent/pasta_temp.h"
#include "common/files.h"
#include "platform/program_dir.h"

namespace fs = std::filesystem;
using namespace tervane::config;
using tervane::testing::PastaTemp;

TEST(DataDir, FirstRootSetAndNotEmptyElseProgramFolder) {
    PastaTemp t;
    const fs::path pd = t.dir / "pd", aup = t.dir / "aup", base = t.dir / "base";
    const fs::path arquivo = t.escrever("um_arquivo", "x");
    fs::create_directories(base);
    struct Caso {
        const char* nome;
        std::string programdata, allusers;
        bool pd_set, aup_set;
        fs::path esperado;
    } casos[] = {
        {"PROGRAMDATA wins", pd.string(), aup.string(), true, true, pd / "Velmora/TervaneAgent"},
        {"PROGRAMDATA empty", "", aup.string(), true, true, aup / "Velmora/TervaneAgent"},
        {"only ALLUSERSPROFILE", "", aup.string(), false, true, aup / "Velmora/TervaneAgent"},
        {"both absent", "", "", false, false, base / "Velmora/TervaneAgent"},
        {"both empty", "", "", true, true, base / "Velmora/TervaneAgent"},
        // A root under a plain file cannot hold folders; the next root is not tried.
        {"creation fails", (arquivo / "sub").string(), aup.string(), true, true, base},
    };
    for (const auto& c : casos) {
        const fs::path got = data_dir_em(c.pd_set ? c.programdata.c_str() : nullptr,
                                         c.aup_set ? c.allusers.c_str() : nullptr, base);
        EXPECT_EQ(got, c.esperado) << c.nome;
        EXPECT_TRUE(fs::is_directory(got)) << c.nome;
    }
    // An existing folder is fine on the next call.
    EXPECT_EQ(data_dir_em(pd.string().c_str(), nullptr, base), pd / "Velmora/TervaneAgent");
}

TEST(BaseDir, IsTheFolderOfThisExecutable) {
    const fs::path base = base_dir();
    EXPECT_TRUE(fs::exists(base / "config_test") || fs::exists(base / "config_test.exe")) << base;
}

TEST(Fbclient, CandidatesInOrderForBothBuildForms) {
    PastaTemp t;
    const fs::path lib = tervane::platform::fbclient_file();
    const fs::path runtime = t.dir / "runtime", base = t.dir / "base", vazio = t.dir / "vazio";
    const fs::path em_runtime = t.escrever(runtime / lib, "so");
    const fs::path na_base = t.escrever(base / lib, "so");
    const fs::path c6 = t.escrever("c6/outra.so", "so");
    fs::create_directories(vazio);
    const fs::path sistema = tervane::platform::fbclient_system();
    struct Caso {
        const char* nome;
        bool packaged;
        fs::path runtime, base;
        std::string c6;
        fs::path esperado;
    } casos[] = {
        {"dev: missing C6_FBCLIENT falls to program folder", false, runtime, base,
         (t.dir / "nao_existe.so").string(), na_base},
        {"dev: runtime folder is not looked at", false, runtime, vazio, "", sistema},
        {"dev: C6_FBCLIENT before program folder", false, runtime, base, c6.string(), c6},
        {"packaged: runtime copy whatever C6_FBCLIENT says", true, runtime, base, c6.string(),
         em_runtime},
        {"packaged: empty runtime folder, then C6_FBCLIENT", true, vazio, base, c6.string(), c6},
        {"a folder is not a library", false, runtime, vazio, (t.dir / "c6").string(), sistema},
        {"nothing found: the system path anyway", true, vazio, vazio, "", sistema},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(resolver_fbclient(c.packaged, c.runtime, c.base, c.c6), c.esperado) << c.nome;
    }
}

TEST(Fbclient, AgentOverrideOnlyInDevelopmentBuild) {
    using tervane::common::Json;
    const fs::path resolved = "/opt/fb/libfbclient.so.2";
    struct Caso {
        const char* nome;
        bool packaged;
        Json agent;
        fs::path esperado;
    } casos[] = {
        {"dev takes it unchecked", false, Json{{"fbclient", "/nao/existe.so"}}, "/nao/existe.so"},
        {"packaged keeps the lookup", true, Json{{"fbclient", "/nao/existe.so"}}, resolved},
        {"empty is no override", false, Json{{"fbclient", ""}}, resolved},
        {"absent", false, Json{{"intervalo", 60}}, resolved},
        {"not text", false, Json{{"fbclient", 5}}, resolved},
        {"utf-8 path", false, Json{{"fbclient", "/opt/çã/fb.so"}},
         tervane::common::utf8_path("/opt/çã/fb.so")},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(fbclient_override(c.packaged, resolved, c.agent), c.esperado) << c.nome;
    }
}
