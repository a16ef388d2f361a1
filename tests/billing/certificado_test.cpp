// The client certificate's health from its files: certificates made by the sandbox CA at
// test time, the clock moved through its seam.
#include "billing/certificado.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "billing/transporte.h"
#include "common/output.h"

namespace tervane::billing {
namespace {

namespace fs = std::filesystem;

// Made once for the test program, removed at its end.
struct Pasta {
    fs::path p;
    ~Pasta() {
        std::error_code ec;
        fs::remove_all(p, ec);
    }
};

fs::path certs() {
    static const Pasta dir{[] {
        const fs::path d = fs::temp_directory_path() / ("tervane-cert-" + std::to_string(getpid()));
        const std::string script = std::string(TERVANE_SANDBOX_DIR) + "/make_certs.sh";
        for (const char* extra : {"vence10 10", "vence40 40", "curto 2"}) {
            const std::string cmd =
                "'" + script + "' '" + d.string() + "' " + extra + " >/dev/null";
            if (std::system(cmd.c_str()) != 0) throw std::runtime_error("falhou: " + cmd);
        }
        // An encrypted key: no pass phrase is ever asked for.
        const std::string enc = "openssl pkey -in '" + (d / "curto.key").string() +
                                "' -aes128 -passout pass:x -out '" + (d / "cifrada.key").string() +
                                "'";
        if (std::system(enc.c_str()) != 0) throw std::runtime_error("falhou: " + enc);
        return d;
    }()};
    return dir.p;
}

ContaCfg conta(const std::string& cert, const std::string& key, const std::string& banco = "336") {
    ContaCfg c;
    c.empresa = 1;
    c.conta = "0001";
    c.banco = banco;
    c.cert = (certs() / (cert + ".crt")).string();
    c.key = (certs() / (key + ".key")).string();
    return c;
}

std::string erro(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(sem erro)";
}

std::string br(const common::Date& d) {
    return fmt::format("{:02d}/{:02d}/{}", d.day, d.month, d.year);
}

// The machine's clock moved by this many days.
common::DateTime daqui(int dias) {
    common::DateTime t = common::local_time(std::time(nullptr));
    t.date = common::add_days(t.date, dias);
    return t;
}

class Certificados : public ::testing::Test {
protected:
    void TearDown() override {
        common::set_output_sink({});
        novo_ciclo_certificados();
    }
};

TEST_F(Certificados, ValidityAndKeyDecideBeforeAnyBankCall) {
    const common::Date hoje = daqui(0).date;
    struct Caso {
        const char *nome, *cert, *key, *banco;
        int dias;              // the clock moved by this many days
        std::string esperado;  // the warning, or the failure
    };
    const auto c6 = [](const char* n) { return "'" + (certs() / n).string() + "'"; };
    const Caso casos[] = {
        {"valid for long", "c6-client", "c6-client", "336", 0, ""},
        {"expiring in ten days", "vence10", "vence10", "336", 0,
         "certificado da conta 0001 vence em 10 dias (" + br(common::add_days(hoje, 10)) + ")"},
        {"thirty days ahead warns", "vence40", "vence40", "336", 10,
         "certificado da conta 0001 vence em 30 dias (" + br(common::add_days(hoje, 40)) + ")"},
        {"thirty-one days ahead does not", "vence40", "vence40", "336", 9, ""},
        {"expired", "curto", "curto", "336", 5,
         "conta 0001: o certificado " + c6("curto.crt") + " venceu em " +
             br(common::add_days(hoje, 2)) + "; gere um novo no C6 e troque o arquivo"},
        {"expired at Inter names the new credentials", "curto", "curto", "077", 3,
         "conta 0001: o certificado " + c6("curto.crt") + " venceu em " +
             br(common::add_days(hoje, 2)) +
             "; gere um novo no Inter e troque o arquivo (o Inter entrega client id e secret "
             "novos junto)"},
        {"not yet valid", "c6-client", "c6-client", "336", -1,
         "conta 0001: o certificado " + c6("c6-client.crt") + " so vale a partir de " + br(hoje) +
             "; confira a data deste computador ou use o certificado anterior ate la"},
        {"a key of another certificate", "c6-client", "inter-client", "336", 0,
         "conta 0001: a chave " + c6("inter-client.key") + " nao e a do certificado " +
             c6("c6-client.crt") + " (valido ate " + br(common::add_days(hoje, 825)) +
             "); configure na conta no ERP a chave gerada junto com esse certificado"},
    };
    for (const auto& k : casos) {
        SCOPED_TRACE(k.nome);
        const ContaCfg c = conta(k.cert, k.key, k.banco);
        std::string obtido;
        const std::string falha =
            erro([&] { obtido = _saude_certificado(c, ler_certificado(c), daqui(k.dias)); });
        EXPECT_EQ(falha == "(sem erro)" ? obtido : falha, k.esperado);
    }
}

TEST_F(Certificados, UnreadableFilesAreNamedAndAnEncryptedKeyIsNeverPrompted) {
    EXPECT_EQ(erro([] { ler_certificado(conta("curto", "cifrada")); }),
              "conta 0001: a chave '" + (certs() / "cifrada.key").string() +
                  "' nao pode ser lida (PEM sem senha esperado); confira o arquivo configurado "
                  "na conta no ERP");
    ContaCfg c = conta("curto", "curto");
    c.cert = c.key;  // a key where the certificate should be
    EXPECT_NE(erro([&] { ler_certificado(c); }).find("o certificado"), std::string::npos);
}

TEST_F(Certificados, TheContextWarnsOncePerCycleAndFailsTheAccount) {
    std::vector<std::string> linhas;
    common::set_output_sink([&](std::string_view l) { linhas.emplace_back(l); });
    const ContaCfg c = conta("vence10", "vence10");
    novo_ciclo_certificados();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(c6_ctx(c));  // issue and reconcile of one cycle
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].rfind("[CERTIFICADO] certificado da conta 0001 vence em 10 dias (", 0), 0u);
    EXPECT_NE(linhas[0].find("vence10.crt"), std::string::npos);
    EXPECT_EQ(avisos_certificado().size(), 1u);
    novo_ciclo_certificados();
    EXPECT_TRUE(avisos_certificado().empty());
    c6_ctx(c);
    EXPECT_EQ(linhas.size(), 2u);
    EXPECT_EQ(avisos_certificado().size(), 1u);

    EXPECT_NE(erro([] { c6_ctx(conta("c6-client", "inter-client")); }).find("nao e a do"),
              std::string::npos);
}

TEST_F(Certificados, AReplacedFileIsReadAgain) {
    const fs::path d = certs() / "troca";
    fs::create_directories(d);
    fs::copy_file(certs() / "vence10.crt", d / "a.crt", fs::copy_options::overwrite_existing);
    fs::copy_file(certs() / "vence10.key", d / "a.key", fs::copy_options::overwrite_existing);
    ContaCfg c = conta("c6-client", "c6-client");
    c.cert = (d / "a.crt").string();
    c.key = (d / "a.key").string();
    EXPECT_NE(_saude_certificado(c, ler_certificado(c), daqui(0)), "");
    // The renewed certificate: a new modification time and size.
    fs::copy_file(certs() / "c6-client.crt", d / "a.crt", fs::copy_options::overwrite_existing);
    fs::copy_file(certs() / "c6-client.key", d / "a.key", fs::copy_options::overwrite_existing);
    fs::last_write_time(d / "a.crt", fs::last_write_time(d / "a.crt") + std::chrono::seconds(5));
    EXPECT_EQ(_saude_certificado(c, ler_certificado(c), daqui(0)), "");
}

}  // namespace
}  // namespace tervane::billing
