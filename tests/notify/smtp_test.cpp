#include <gtest/gtest.h>

#include <fmt/format.h>

#include <random>

#include "agent/pasta_temp.h"
#include "common/files.h"
#include "notify/email_env.h"
#include "notify/smtp.h"

namespace {

using tervane::testing::PastaTemp;

namespace fs = std::filesystem;
using namespace tervane::notify::smtp;

const std::string COMPLETO =
    "SMTP_HOST=relay.example.com\nSMTP_PORT=587\nSMTP_USER=u\nSMTP_PASS=p\nSMTP_FROM=a@b.com\n";

TEST(EmailEnv, Parsing) {
    const struct {
        const char* texto;
        SmtpCfg esperado;
    } casos[] = {
        {"\xEF\xBB\xBFSMTP_HOST=h\n", {{"SMTP_HOST", "h"}}},
        {"SMTP_HOST=h\n", {{"SMTP_HOST", "h"}}},
        {"  SMTP_HOST   =   h  \r\n", {{"SMTP_HOST", "h"}}},
        {"SMTP_PASS=a=b==c\n", {{"SMTP_PASS", "a=b==c"}}},
        {"A=\"dq\"\nB='sq'\nC=\"'both'\"\nD=\"in\"side\"\nE=' spaced '\n",
         {{"A", "dq"}, {"B", "sq"}, {"C", "both"}, {"D", "in\"side"}, {"E", " spaced "}}},
        {"A=\"\"\"x\"\"\n", {{"A", "x"}}},
        {"'A'=1\n", {{"'A'", "1"}}},
        {"# SMTP_HOST=h\n  #X=1\nSMTP_PORT=587 # porta\n", {{"SMTP_PORT", "587 # porta"}}},
        {"sem igual\n\n   \nK=\n", {{"K", ""}}},
        {"SMTP_HOST=a\nSMTP_HOST=b\n", {{"SMTP_HOST", "b"}}},
        {"smtp_host=a\nSMTP_HOST=b\n", {{"smtp_host", "a"}, {"SMTP_HOST", "b"}}},
        {"X=a#b\rY=2", {{"X", "a#b"}, {"Y", "2"}}},
    };
    for (const auto& c : casos) EXPECT_EQ(_parse_env(c.texto), c.esperado) << c.texto;
}

TEST(EmailEnv, MissingKeysAreAFatalConfigurationError) {
    const struct {
        std::string texto;
        const char* faltam;
    } casos[] = {
        {"SMTP_HOST=h\nSMTP_PORT=1\nSMTP_FROM=a@b.com\n", "SMTP_USER, SMTP_PASS"},
        {"SMTP_HOST=h\nSMTP_PORT=1\nSMTP_USER=\"\"\nSMTP_PASS=p\nSMTP_FROM=a@b.com\n", "SMTP_USER"},
        {"smtp_host=h\nSMTP_PORT=1\nSMTP_USER=u\nSMTP_PASS=p\nSMTP_FROM=a@b.com\n", "SMTP_HOST"},
        {"", "SMTP_HOST, SMTP_PORT, SMTP_USER, SMTP_PASS, SMTP_FROM"},
    };
    for (const auto& c : casos) {
        PastaTemp pasta;
        tervane::common::write_file(pasta.dir / "email.env", c.texto);
        try {
            smtp_cfg(pasta.dir);
            ADD_FAILURE() << c.texto;
        } catch (const ErroConfigEmail& e) {
            EXPECT_EQ(std::string(e.what()),
                      "email.env incompleto, faltam: " + std::string(c.faltam) + " (" +
                          (pasta.dir / "email.env").string() + ")");
        }
    }
}

TEST(EmailEnv, CompleteFileAndUnreadableFile) {
    PastaTemp pasta;
    try {
        smtp_cfg(pasta.dir);
        ADD_FAILURE() << "sem arquivo";
    } catch (const ErroConfigEmail&) {
        ADD_FAILURE() << "um arquivo ausente nao e o erro de configuracao incompleta";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("email.env"), std::string::npos) << e.what();
    }
    tervane::common::write_file(pasta.dir / "email.env", COMPLETO + "EXTRA=1\n");
    const auto cfg = smtp_cfg(pasta.dir);
    EXPECT_EQ(cfg.at("SMTP_HOST"), "relay.example.com");
    EXPECT_EQ(cfg.at("SMTP_FROM"), "a@b.com");
    EXPECT_EQ(cfg.at("EXTRA"), "1");
}

TEST(EmailEnv, StarttlsSwitch) {
    const struct {
        const char* valor;  // nullptr: key absent
        bool usa;
    } casos[] = {
        {nullptr, true},  {"1", true},      {"no", true}, {"off", true},
        {"FALSE", true},  {"true", true},   {"0", false}, {"", false},
        {"false", false}, {"False", false}, {" 0", true},
    };
    for (const auto& c : casos) {
        SmtpCfg cfg = _parse_env(COMPLETO);
        if (c.valor) cfg["SMTP_STARTTLS"] = c.valor;
        EXPECT_EQ(_usa_starttls(cfg), c.usa) << (c.valor ? c.valor : "(ausente)");
    }
    // Through the file: quotes and spaces go before the comparison.
    EXPECT_FALSE(_usa_starttls(_parse_env(COMPLETO + "SMTP_STARTTLS = \"false\"\n")));
    EXPECT_FALSE(_usa_starttls(_parse_env(COMPLETO + "SMTP_STARTTLS=\n")));
}

TEST(Smtp, APortThatIsNotANumberFailsBeforeConnecting) {
    const char* msg = "From: a@b.com\r\nTo: c@d.com\r\nSubject: x\r\n\r\nola\r\n";
    for (const char* porta : {"587 # porta", "abc", "", "0", "70000", "-25"}) {
        SmtpCfg cfg = _parse_env(COMPLETO);
        cfg["SMTP_PORT"] = porta;
        const auto r = enviar(cfg, msg);
        EXPECT_FALSE(r.ok) << porta;
        EXPECT_EQ(r.info, fmt::format("SMTP_PORT invalido: {:?} (deve ser um numero inteiro de 1 "
                                      "a 65535)",
                                      std::string(porta)));
    }
}

TEST(Smtp, AMessageWithoutSenderOrRecipientsIsRefusedHere) {
    const SmtpCfg cfg = _parse_env(COMPLETO);
    const auto sem_from = enviar(cfg, "To: c@d.com\r\n\r\nola\r\n");
    EXPECT_FALSE(sem_from.ok);
    EXPECT_NE(sem_from.info.find("From"), std::string::npos) << sem_from.info;
    const auto sem_to = enviar(cfg, "From: a@b.com\r\n\r\nola\r\n");
    EXPECT_FALSE(sem_to.ok);
    EXPECT_NE(sem_to.info.find("destinatarios"), std::string::npos) << sem_to.info;
}

}  // namespace
