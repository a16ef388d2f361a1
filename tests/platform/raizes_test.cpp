#include "platform/raizes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "common/files.h"

namespace {

namespace fs = std::filesystem;
using tervane::platform::raizes_com;

TEST(Raizes, TheExtraBundleJoinsTheSystemRootsInsteadOfReplacingThem) {
    EXPECT_EQ(raizes_com(""), "");
    const fs::path extra =
        fs::temp_directory_path() / ("ca-" + std::to_string(std::random_device{}()) + ".pem");
    const std::string pem = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
    tervane::common::write_file(extra, pem);
    const std::string tudo = raizes_com(extra.string());
    fs::remove(extra);
    ASSERT_GT(tudo.size(), pem.size() + 1000);  // the system's roots come first
    EXPECT_EQ(tudo.substr(tudo.size() - pem.size()), pem);
    EXPECT_NE(tudo.find("-----BEGIN CERTIFICATE-----"), tudo.size() - pem.size());
    EXPECT_THROW(raizes_com((fs::temp_directory_path() / "nao-existe.pem").string()),
                 std::runtime_error);
}

}  // namespace
