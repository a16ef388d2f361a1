// The reminder e-mail's sender rules (with a real ERP), its texts and its header safety.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "agent/config/ajustes.h"
#include "banco_teste.h"
#include "common/output.h"
#include "notify/mime.h"
#include "notify/wa_notificador.h"
#include "reminders/email.h"
#include "reminders/whatsapp.h"

using namespace tervane::reminders;
using tervane::common::Date;
using tervane::common::Json;

namespace {

const std::string PADRAO_EMAIL = tervane::config::ajuste("RELAY_REMETENTE");

TEST(EmailCfg, DefaultsOnlyForAbsentKeys) {
    EXPECT_EQ(_email_cfg(Json::object()), Json({{"modo", "vm_email"},
                                                {"host", tervane::config::ajuste("RELAY_HOST")},
                                                {"porta", 2525}}));
    EXPECT_EQ(_email_cfg(Json{{"email", {{"porta", "587"}, {"modo", "brevo"}, {"x", 1}}}}),
              Json({{"porta", "587"},
                    {"modo", "brevo"},
                    {"x", 1},
                    {"host", tervane::config::ajuste("RELAY_HOST")}}));
}

TEST(Email, SubjectAttachmentNameAndEscaping) {
    Candidato c;
    c.doc = "1520";
    EXPECT_EQ(assunto_email(c, Date{2025, 3, 14}, Date{2025, 3, 13}),
              "Lembrete: boleto 1520 - vence amanha");

    struct Caso {
        std::optional<std::string> doc;
        std::optional<std::int64_t> bid;
        const char* nome;
    } casos[] = {
        {"NF 00123/1", 9, "boleto_001231.pdf"},
        {"", 1520, "boleto_1520.pdf"},
        {std::nullopt, 1520, "boleto_1520.pdf"},
        {"SEM-NUMERO", 77, "boleto_77.pdf"},
    };
    for (const auto& k : casos) {
        Candidato b;
        b.doc = k.doc;
        b.bid = k.bid;
        EXPECT_EQ(tervane::notify::nome_anexo(b), k.nome);
    }
    EXPECT_EQ(tervane::notify::html_escape("ANA & FILHOS <b>\"x\"</b>"),
              "ANA &amp; FILHOS &lt;b&gt;\"x\"&lt;/b&gt;");
    EXPECT_EQ(_s(std::nullopt), std::nullopt);
    EXPECT_EQ(_s("  \t "), std::nullopt);
    EXPECT_EQ(_s("  a b "), "a b");
}

class Remetentes : public ::testing::Test {
protected:
    void SetUp() override {
        banco.isql(
            "insert into TB_EMPRESA (EMP_ID, EMP_FANTASIA) values (1, 'Loja da Ana');\n"
            "insert into TB_EMPRESA (EMP_ID, EMP_FANTASIA) values (2, 'Mercado Sul');\n"
            "insert into TB_EMPRESA (EMP_ID) values (3);\n"
            "insert into TB_EMPRESA (EMP_ID, EMP_FANTASIA) values (4, 'Sem Conf');\n"
            "insert into TB_EMP_CONF_NFE values (1, ' nfe@ana.com.br ', 'Ana Vendas', "
            "'usuario@ana.com.br');\n"
            "insert into TB_EMP_CONF_NFE (EMPN_EMPRESA, EMPN_EMAIL_USUARIO) values "
            "(2, 'usuario@sul.com.br');\n"
            "insert into TB_EMP_CONF_NFE (EMPN_EMPRESA, EMPN_EMAIL_REPLAY, EMPN_EMAIL_USUARIO) "
            "values (3, '', 'so@endereco.com');\n");
        const auto c = banco.conexao();
        cli = {{"nome", fmt::format("Loja {}", banco.path())},
               {"host", c.host},
               {"database", c.database},
               {"user", c.user},
               {"password", c.password}};
    }
    tervane::erp::teste::BancoTeste banco;
    Json cli;
};

TEST_F(Remetentes, CompanySettingsOfTheErp) {
    struct Caso {
        std::int64_t emp;
        const char *nome, *email;
    } casos[] = {
        {1, "Ana Vendas", "nfe@ana.com.br"},
        {2, "Mercado Sul", "usuario@sul.com.br"},   // user address, named after the trade name
        {3, "so@endereco.com", "so@endereco.com"},  // no name at all: the address
        {4, "Velmora", PADRAO_EMAIL.c_str()},       // no NF-e row: the maker's sender
    };
    const auto cfg = cfg_lembretes(cli);
    for (const auto& k : casos) {
        const auto r = _remetente(cfg, &cli, k.emp);
        EXPECT_EQ(r.nome, k.nome) << k.emp;
        EXPECT_EQ(r.email, k.email) << k.emp;
    }
    EXPECT_EQ(_remetente_legado(cli, 4), ParLegado{});
    // Read once per process: a change in the ERP shows only in a new process.
    banco.isql(
        "update TB_EMP_CONF_NFE set EMPN_EMAIL_REPLAY_NOME = 'Outro' where EMPN_EMPRESA = 1;");
    EXPECT_EQ(_remetente(cfg, &cli, 1).nome, "Ana Vendas");
}

TEST_F(Remetentes, PinnedSenderSourceAndMissingCompany) {
    Json pin = cli;
    pin["lembretes"] = {{"email", {{"remetente_email", "fixo@loja.com"}, {"remetente_nome", ""}}}};
    const auto r = _remetente(cfg_lembretes(pin), &pin, 1);
    EXPECT_EQ(r.nome, "fixo@loja.com");
    EXPECT_EQ(r.email, "fixo@loja.com");

    for (const char* fonte : {"Arvedo", "erpvelmora"}) {
        Json outra = cli;
        outra["lembretes"] = {{"fonte", fonte}};
        EXPECT_EQ(_remetente(cfg_lembretes(outra), &outra, 1).email, PADRAO_EMAIL) << fonte;
    }
    Json arvedo = cli;
    arvedo["lembretes"] = {{"fonte", "arvedo"}};
    EXPECT_EQ(_remetente(cfg_lembretes(arvedo), &arvedo, 1).email, "nfe@ana.com.br");
    EXPECT_EQ(_remetente(cfg_lembretes(cli), nullptr, 1).email, PADRAO_EMAIL);
    EXPECT_EQ(_remetente(cfg_lembretes(cli), &cli, std::nullopt).email, PADRAO_EMAIL);
}

TEST(RemetenteLegado, AnUnreadableErpSaysSoOnceAndFallsBack) {
    const Json cli = {{"nome", "Inacessivel"},
                      {"host", "127.0.0.1"},
                      {"database", "/nao/existe/erp.fdb"},
                      {"user", "SYSDBA"},
                      {"password", "senha-do-banco-123"}};
    std::vector<std::string> linhas;
    tervane::common::set_output_sink([&](std::string_view l) { linhas.emplace_back(l); });
    const auto r1 = _remetente(cfg_lembretes(cli), &cli, 5);
    const auto r2 = _remetente(cfg_lembretes(cli), &cli, 5);
    tervane::common::set_output_sink({});
    EXPECT_EQ(r1.email, PADRAO_EMAIL);
    EXPECT_EQ(r2.nome, "Velmora");
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].rfind("   [remetente] emp 5: nao li do legado (", 0), 0u) << linhas[0];
    EXPECT_NE(linhas[0].find(") -> fallback config"), std::string::npos);
    EXPECT_EQ(linhas[0].find("senha-do-banco-123"), std::string::npos);
}

class Mensagem : public ::testing::Test {
protected:
    std::string pdf = [] {
        std::string b = "%PDF-1.4\n";
        for (int i = 0; i < 256; ++i) b += static_cast<char>(i);
        return b;
    }();
    Candidato c = [] {
        Candidato k;
        k.emp = 1;
        k.bid = 1520;
        k.doc = "1520";
        k.nome = "ANA";
        k.venc = {2025, 3, 14};
        k.pix = "PIX";
        return k;
    }();
    static std::string cabecalhos(const std::string& msg) {
        return msg.substr(0, msg.find("\r\n\r\n") + 2);
    }
};

TEST_F(Mensagem, ErpTextStaysInsideItsHeader) {
    Json cli = {
        {"lembretes",
         {{"email",
           {{"remetente_email", "a@loja.com"}, {"remetente_nome", "Loja\r\nBcc: x@evil.com"}}}}}};
    c.doc = "1\nCc: y@evil.com";
    const auto msg =
        monta_email_lembrete(c, "ana@ex.com", pdf, c.venc, {2025, 3, 13}, cfg_lembretes(cli));
    const auto h = cabecalhos(msg);
    EXPECT_EQ(h.find("\r\nBcc:"), std::string::npos) << h;
    EXPECT_EQ(h.find("\r\nCc:"), std::string::npos) << h;
    EXPECT_NE(h.find("Subject: Lembrete: boleto 1 Cc: y@evil.com - vence amanha\r\n"),
              std::string::npos)
        << h;
}

// Every text that names the document number reads naturally without one (the e-mail bodies
// are read back by the end-to-end tests).
TEST(Documento, NumberOrNoneInEveryText) {
    struct Caso {
        std::optional<std::string> doc;
        const char *assunto, *whatsapp, *avulso;
    } casos[] = {
        {"NF 12", "Lembrete: boleto NF 12 - vence amanha", "seu boleto *NF 12* vence amanha.",
         "sua cobranca *NF 12* (pagamento"},
        {" A&B ", "Lembrete: boleto A&B - vence amanha", "seu boleto *A&B* vence amanha.",
         "sua cobranca *A&B* (pagamento"},
        {std::nullopt, "Lembrete: seu boleto vence amanha", "seu boleto vence amanha.",
         "sua cobranca (pagamento"},
        {"", "Lembrete: seu boleto vence amanha", "seu boleto vence amanha.",
         "sua cobranca (pagamento"},
        {" \t ", "Lembrete: seu boleto vence amanha", "seu boleto vence amanha.",
         "sua cobranca (pagamento"},
    };
    const Date hoje{2025, 3, 13};
    Candidato c;
    c.nome = "ANA";
    c.venc = {2025, 3, 14};
    c.pix = "PIX";
    for (const auto& k : casos) {
        c.doc = k.doc;
        const std::string doc = k.doc.value_or("(nulo)");
        EXPECT_EQ(assunto_email(c, c.venc, hoje), k.assunto) << doc;
        const auto wa = msg_whatsapp(c, c.venc, hoje, "Loja");
        EXPECT_NE(wa.find(k.whatsapp), std::string::npos) << doc << wa;
        const auto avulso =
            tervane::notify::wa_notif::monta_msg(c.nome, c.doc, c.venc, c.valor, c.pix, c.linha);
        EXPECT_NE(avulso.find(k.avulso), std::string::npos) << doc << avulso;
        for (const auto& t : {wa, avulso}) {
            EXPECT_EQ(t.find("**"), std::string::npos) << doc << t;
            EXPECT_EQ(t.find("  "), std::string::npos) << doc << t;
        }
    }
}

// A boleto due on a day the banks are closed: the when text counts from the next business
// day and the due date's line says until when it can be paid without charges.
TEST(Vencimento, EveryWhatsAppTextSaysUntilWhenItCanBePaid) {
    const tervane::common::Feriados local = {{2027, 7, 16}};  // the client's own, a Friday
    Candidato c;
    c.nome = "ANA";
    c.doc = "NF 1";
    c.pix = "PIX";
    c.venc = {2027, 7, 16};
    const Date hoje{2027, 7, 15};
    const std::string linha = "\nVencimento: 16/07/2027 (pagavel sem encargos ate 19/07/2027)\n";
    const auto wa = msg_whatsapp(c, c.venc, hoje, "Loja", local);
    EXPECT_NE(wa.find("seu boleto *NF 1* vence em 4 dias.\n"), std::string::npos) << wa;
    EXPECT_NE(wa.find(linha), std::string::npos) << wa;
    const auto avulso =
        tervane::notify::wa_notif::monta_msg(c.nome, c.doc, c.venc, c.valor, c.pix, c.linha, local);
    EXPECT_NE(avulso.find(linha), std::string::npos) << avulso;
    // A template's own wording goes with the printed date.
    const auto vars = _wa_vars(c, c.venc, hoje, "Loja", local);
    EXPECT_EQ(vars[2], (std::pair<std::string, std::string>{"quando", "vence em 4 dias"}));
    EXPECT_EQ(vars[4], (std::pair<std::string, std::string>{"vencimento", "16/07/2027"}));
    // Without the client's list that Friday is an ordinary due date.
    EXPECT_NE(msg_whatsapp(c, c.venc, hoje, "Loja").find("vence amanha.\nVencimento: 16/07/2027\n"),
              std::string::npos);
}

TEST_F(Mensagem, MessageIdDomainFromTheSenderElseTheMailDomain) {
    const std::pair<const char*, std::string> casos[] = {
        {"a@b@loja.com.br", "@loja.com.br>"},
        {"semarroba", "@semarroba>"},
        {"loja@", "@" + tervane::config::ajuste("MAIL_DOMINIO") + ">"},
    };
    for (const auto& [remetente, fim] : casos) {
        Json cli = {{"lembretes", {{"email", {{"remetente_email", remetente}}}}}};
        const auto h = cabecalhos(
            monta_email_lembrete(c, "ana@ex.com", pdf, c.venc, {2025, 3, 13}, cfg_lembretes(cli)));
        const size_t at = h.find("Message-ID: <");
        ASSERT_NE(at, std::string::npos) << h;
        EXPECT_EQ(h.substr(h.find("\r\n", at) - fim.size(), fim.size()), fim) << h;
    }
}

TEST_F(Mensagem, TheSheetGoesOutAsItsOwnBytesAndBadAddressesFail) {
    const auto msg = monta_email_lembrete(c, "ana@ex.com", pdf, c.venc, {2025, 3, 13},
                                          cfg_lembretes(Json::object()));
    const size_t anexo = msg.find("Content-Type: application/pdf");
    ASSERT_NE(anexo, std::string::npos) << msg;
    const size_t inicio = msg.find("\r\n\r\n", anexo) + 4;
    std::string corpo = msg.substr(inicio, msg.find("\r\n--", inicio) - inicio);
    std::erase(corpo, '\r');
    std::erase(corpo, '\n');
    EXPECT_EQ(corpo, tervane::notify::base64(pdf));

    const auto cfg = cfg_lembretes(Json::object());
    for (const char* para : {"a@b.com\r\nBcc: x@y.com", "a@b.com, c@d.com", "<a@b.com>", ""}) {
        EXPECT_THROW(monta_email_lembrete(c, para, pdf, c.venc, {2025, 3, 13}, cfg),
                     std::invalid_argument)
            << para;
    }
    Json cli = {{"lembretes", {{"email", {{"remetente_email", "a@b.com>\r\nX: y"}}}}}};
    EXPECT_THROW(
        monta_email_lembrete(c, "ana@ex.com", pdf, c.venc, {2025, 3, 13}, cfg_lembretes(cli)),
        std::invalid_argument);
}

TEST_F(Mensagem, BadRelayPortFailsClearly) {
    const auto msg = monta_email_lembrete(c, "ana@ex.com", pdf, c.venc, {2025, 3, 13},
                                          cfg_lembretes(Json::object()));
    // The settings reader refuses it already; settings made in code meet the same rule.
    try {
        enviar_email_lembrete(
            msg, cfg_lembretes(Json{{"lembretes", {{"email", {{"porta", "25 ou 587"}}}}}}));
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "clientes.json: cliente '(sem nome)': a chave \"lembretes.email.porta\" deve "
                     "ser um numero inteiro de 1 a 65535, veio \"25 ou 587\"");
    }
    auto cfg = cfg_lembretes(Json::object());
    for (const Json& porta : {Json(0), Json(65536), Json("25 ou 587")}) {
        cfg["email"] = {{"porta", porta}};
        try {
            enviar_email_lembrete(msg, cfg);
            ADD_FAILURE() << porta.dump();
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(),
                      "lembretes.email.porta deve ser um numero inteiro de 1 a 65535, veio " +
                          porta.dump());
        }
    }
}

}  // namespace
