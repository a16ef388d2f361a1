#include <gtest/gtest.h>

#include <array>

#include "agent/pasta_temp.h"
#include "platform/protect.h"

// The machine identity behind the key is Linux's; DPAPI keeps its own.
namespace fs = std::filesystem;
using namespace tervane::platform;
using tervane::testing::PastaTemp;

namespace {

struct Maquinas {
    PastaTemp t;
    std::array<fs::path, 1> a = {t.escrever("a/machine-id", "3d1219c7c4c5404aaa1f6d2a48adfda4\n")};
    std::array<fs::path, 1> b = {t.escrever("b/machine-id", "77777777777777777777777777777777\n")};
};

}  // namespace

TEST(Protect, OtherMachineCannotReadIt) {
    Maquinas m;
    const std::string text = detail::proteger("segredo", m.a);
    EXPECT_EQ(detail::desproteger(text, m.a), "segredo");
    try {
        detail::desproteger(text, m.b);
        ADD_FAILURE() << "read on another machine";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).find("segredo"), std::string::npos);
    }
}

TEST(Protect, IdentityFallsBackToTheNextFile) {
    Maquinas m;
    const std::array<fs::path, 3> ids = {m.t.dir / "falta", m.t.escrever("vazio", "\n"), m.b[0]};
    EXPECT_EQ(detail::desproteger(detail::proteger("x", ids), m.b), "x");
    const std::array<fs::path, 1> nenhum = {m.t.dir / "falta"};
    EXPECT_THROW(detail::proteger("x", nenhum), std::runtime_error);
}

TEST(Protect, BytesAfterTheSealedValueAreRefused) {
    // wine's DPAPI passes such a tail by; the secretbox does not.
    Maquinas m;
    const std::string text = detail::proteger("segredo", m.a);
    EXPECT_THROW(detail::desproteger(text + "AAAA", m.a), std::runtime_error);
}
