#include <gtest/gtest.h>

#include <array>

#include "agent/pasta_temp.h"
#include "platform/protect.h"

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

TEST(Protect, RoundTripOnThisMachine) {
    for (const std::string& plain : {std::string(), std::string("masterkey"),
                                     std::string("senha com ç e 🙂"), std::string(5000, 'x')}) {
        const std::string text = proteger(plain);
        EXPECT_TRUE(protegido(text));
        EXPECT_EQ(text.find(plain.empty() ? "\x01" : plain), std::string::npos);
        EXPECT_EQ(desproteger(text), plain);
    }
    EXPECT_NE(proteger("mesmo"), proteger("mesmo"));  // fresh nonce each time
}

TEST(Protect, PlainValuesAreNotProtected) {
    for (const char* plain : {"masterkey", "", "DPAPI:x", " dpapi:x", "dpapi"}) {
        EXPECT_FALSE(protegido(plain)) << plain;
        EXPECT_THROW(desproteger(plain), std::runtime_error) << plain;
    }
}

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

TEST(Protect, DamagedTextIsRefused) {
    Maquinas m;
    const std::string text = detail::proteger("segredo", m.a);
    std::string trocado = text;
    trocado[text.size() / 2] = trocado[text.size() / 2] == 'A' ? 'B' : 'A';
    for (const std::string& ruim :
         {trocado, text.substr(0, text.size() - 4), std::string("dpapi:"),
          std::string("dpapi:!!!!"), std::string("dpapi:") + "AAAA", text + "AAAA"}) {
        EXPECT_THROW(detail::desproteger(ruim, m.a), std::runtime_error) << ruim;
    }
}
