#include <gtest/gtest.h>

#include "platform/protect.h"

using namespace tervane::platform;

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

TEST(Protect, DamagedTextIsRefused) {
    const std::string text = proteger("segredo");
    std::string trocado = text;
    trocado[text.size() / 2] = trocado[text.size() / 2] == 'A' ? 'B' : 'A';
    for (const std::string& ruim : {trocado, text.substr(0, text.size() - 4), std::string("dpapi:"),
                                    std::string("dpapi:!!!!"), std::string("dpapi:") + "AAAA"}) {
        EXPECT_THROW(desproteger(ruim), std::runtime_error) << ruim;
    }
}
