#include <gtest/gtest.h>

#include <filesystem>

#include "agent/pasta_temp.h"
#include "platform/raizes.h"

namespace {

namespace fs = std::filesystem;
using tervane::platform::raizes_com;
using tervane::testing::PastaTemp;

// A CA file or folder of the build machine would be looked for on the shop's machine, where it
// does not exist, and every HTTPS and SMTP connection would fail.
TEST(RaizesWin, LibcurlNamesNoCaFileOfItsOwnAndTheExtraBundleIsTakenWhole) {
    const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->cainfo, nullptr);
    EXPECT_EQ(v->capath, nullptr);

    EXPECT_EQ(raizes_com(""), "");
    const std::string pem = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
    const PastaTemp pasta;
    const std::string tudo = raizes_com(pasta.escrever("ca.pem", pem).string());
    EXPECT_EQ(tudo, pem);
    EXPECT_THROW(raizes_com((fs::temp_directory_path() / "nao-existe.pem").string()),
                 std::runtime_error);
}

}  // namespace
