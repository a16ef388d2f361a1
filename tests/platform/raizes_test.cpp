#include "platform/raizes.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cctype>

#include <filesystem>

#include "agent/pasta_temp.h"
#include "common/files.h"

namespace {

namespace fs = std::filesystem;
using tervane::platform::raizes_com;
using tervane::testing::PastaTemp;

TEST(Raizes, TheExtraBundleJoinsTheSystemRootsInsteadOfReplacingThem) {
    EXPECT_EQ(raizes_com(""), "");
    const std::string pem = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
    const PastaTemp pasta;
    const std::string tudo = raizes_com(pasta.escrever("ca.pem", pem).string());
    const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
    ASSERT_NE(v, nullptr);
    if (v->capath && fs::is_directory(v->capath)) {
        // The system's roots stay in libcurl's CA path, every one of its bundle there by hash;
        // the text holds the extra file alone.
        EXPECT_EQ(tudo, pem);
        ASSERT_NE(v->cainfo, nullptr);
        const std::string bundle = tervane::common::read_file(v->cainfo);
        size_t raizes = 0, hashes = 0;
        for (size_t at = bundle.find("BEGIN CERTIFICATE"); at != std::string::npos;
             at = bundle.find("BEGIN CERTIFICATE", at + 1)) {
            ++raizes;
        }
        for (const auto& e : fs::directory_iterator(v->capath)) {
            const std::string nome = e.path().filename().string();
            if (nome.size() == 10 && nome[8] == '.' && std::isdigit(nome[9])) ++hashes;
        }
        EXPECT_GT(raizes, 50u);
        EXPECT_GE(hashes, raizes);
    } else {
        ASSERT_GT(tudo.size(), pem.size() + 1000);  // the system's roots come first
        EXPECT_EQ(tudo.substr(tudo.size() - pem.size()), pem);
        EXPECT_NE(tudo.find("-----BEGIN CERTIFICATE-----"), tudo.size() - pem.size());
    }
    EXPECT_THROW(raizes_com((fs::temp_directory_path() / "nao-existe.pem").string()),
                 std::runtime_error);
}

}  // namespace
