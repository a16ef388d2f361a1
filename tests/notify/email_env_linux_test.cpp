// The relay and its password, from an email.env other accounts can change: refused by the
// service, as the incomplete file is, so the run tells it once and sends nothing through it.
#include <gtest/gtest.h>

#include <filesystem>

#include "agent/config/confianca.h"
#include "agent/pasta_temp.h"
#include "common/files.h"
#include "notify/email_env.h"

namespace {

using namespace tervane::notify::smtp;

TEST(EmailEnv, OneOthersCanChangeIsRefusedByTheServiceOnly) {
    tervane::testing::PastaTemp pasta;
    const auto f = pasta.dir / "email.env";
    tervane::common::write_file(f,
                                "SMTP_HOST=h\nSMTP_PORT=1\nSMTP_USER=u\nSMTP_PASS=p\n"
                                "SMTP_FROM=a@b.com\n");
    std::filesystem::permissions(f, std::filesystem::perms(0666));
    EXPECT_EQ(smtp_cfg(pasta.dir).at("SMTP_HOST"), "h");  // a user's own run
    tervane::config::exigir_direitos(true);
    try {
        smtp_cfg(pasta.dir);
        ADD_FAILURE() << "aceito";
    } catch (const ErroConfigEmail& e) {
        EXPECT_EQ(std::string(e.what()).find(f.string() +
                                             ": o serviço não usa o relay de e-mail e a senha"),
                  0u)
            << e.what();
    }
    std::filesystem::permissions(f, std::filesystem::perms(0644));
    EXPECT_EQ(smtp_cfg(pasta.dir).at("SMTP_PASS"), "p");
    tervane::config::exigir_direitos(false);
}

}  // namespace
