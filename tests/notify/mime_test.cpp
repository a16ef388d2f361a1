#include <gtest/gtest.h>

#include <algorithm>

#include "notify/mime.h"
#include "platform/processo.h"

namespace {

using namespace tervane::notify;

// Header lines of a message, continuation lines folded back onto their field.
std::vector<std::string> cabecalhos(const std::string& msg) {
    std::vector<std::string> out;
    size_t i = 0;
    for (;;) {
        const size_t fim = msg.find("\r\n", i);
        const std::string linha = msg.substr(i, fim - i);
        if (linha.empty() || fim == std::string::npos) break;
        if (linha[0] == ' ' || linha[0] == '\t') {
            out.back() += linha;
        } else {
            out.push_back(linha);
        }
        i = fim + 2;
    }
    return out;
}

Mensagem base() {
    Mensagem m;
    m.from = {"Velmora", "cobranca@velmora.com.br"};
    m.to = {{"", "ana@example.com"}};
    m.subject = "Assunto";
    m.texto = "ola";
    m.html = "<p>ola</p>";
    m.dominio_id = "velmora.com.br";
    return m;
}

TEST(Mime, NoValueCanAddAHeaderLine) {
    Mensagem m = base();
    m.from.nome = "Loja\r\nBcc: intruso@x.com";
    m.subject = "Boleto\r\nBcc: intruso@x.com\nX-A: 1\rX-B: 2";
    m.reply_to = Endereco{"Suporte\nX-C: 3", "sup@velmora.com.br"};
    m.anexos.push_back({"boleto\r\nX-D: 4.pdf", "application/pdf", "%PDF"});
    m.cabecalhos = {{"List-Unsubscribe", "<mailto:a@b.com?subject=SAIR>\r\nX-E: 5"}};
    m.dominio_id = "velmora.com.br>\r\nX-F: 6";
    const std::string msg = monta_mime(m);
    std::vector<std::string> nomes;
    for (const auto& h : cabecalhos(msg)) nomes.push_back(h.substr(0, h.find(':')));
    EXPECT_EQ(nomes,
              (std::vector<std::string>{"From", "To", "Reply-To", "Subject", "Date", "Message-ID",
                                        "List-Unsubscribe", "MIME-Version", "Content-Type"}));
    for (const char* intruso :
         {"\nBcc:", "\nX-A:", "\nX-B:", "\nX-C:", "\nX-D:", "\nX-E:", "\nX-F:"}) {
        EXPECT_EQ(msg.find(intruso), std::string::npos) << intruso;
    }
}

TEST(Mime, AddressesThatCouldAddRecipientsAreRefused) {
    for (const char* email : {"a@b.com, c@d.com", "a@b.com,c@d.com", "a@b.com>\r\nBcc: x@y.com",
                              "<a@b.com>", "a@b.com;c@d.com", "", "a b@c.com"}) {
        Mensagem m = base();
        m.to = {{"", email}};
        EXPECT_THROW(monta_mime(m), std::invalid_argument) << email;
    }
    Mensagem m = base();
    m.cabecalhos = {{"X-Bad: 1\r\nX", "v"}};
    EXPECT_THROW(monta_mime(m), std::invalid_argument);
}

TEST(Mime, MessageIdHasTimePidAndRandomThenTheDomain) {
    const std::string local = _id_local();
    const size_t p1 = local.find('.'), p2 = local.find('.', p1 + 1);
    ASSERT_NE(p2, std::string::npos) << local;
    EXPECT_EQ(local.substr(p1 + 1, p2 - p1 - 1), std::to_string(tervane::platform::id_processo()));
    EXPECT_EQ(local.find_first_not_of("0123456789."), std::string::npos) << local;
    EXPECT_NE(_id_local(), local);
    const std::string msg = monta_mime(base());
    for (const auto& h : cabecalhos(msg)) {
        if (h.rfind("Message-ID: ", 0) == 0) {
            EXPECT_EQ(h.front(), 'M');
            EXPECT_EQ(h.substr(h.size() - 16), "@velmora.com.br>") << h;
        }
    }
}

TEST(Mime, ParsesDisplayNameAddresses) {
    const struct {
        const char* texto;
        std::optional<Endereco> esperado;
    } casos[] = {
        {"Suporte Velmora <suporte@velmora.com.br>",
         Endereco{"Suporte Velmora", "suporte@velmora.com.br"}},
        {"suporte@velmora.com.br", Endereco{"", "suporte@velmora.com.br"}},
        {"\"Silva, Ana\" <ana@x.com>", Endereco{"Silva, Ana", "ana@x.com"}},
        {"=?UTF-8?B?Sm/Do28=?= <j@x.com>", Endereco{"Jo\xC3\xA3o", "j@x.com"}},
        {"", std::nullopt},
    };
    for (const auto& c : casos) {
        const auto r = parse_endereco(c.texto);
        ASSERT_EQ(r.has_value(), c.esperado.has_value()) << c.texto;
        if (r) {
            EXPECT_EQ(r->nome, c.esperado->nome) << c.texto;
            EXPECT_EQ(r->email, c.esperado->email) << c.texto;
        }
    }
    EXPECT_EQ(_enderecos("a@x.com, Grupo: b@x.com, \"C\" <c@x.com>;, d@x.com"),
              (std::vector<std::string>{"a@x.com", "b@x.com", "c@x.com", "d@x.com"}));
}

TEST(Mime, LongHeadersFoldAtSpacesAndReadBackTheSame) {
    Mensagem m = base();
    std::string assunto;
    for (int i = 0; i < 60; ++i) assunto += "boleto " + std::to_string(i) + " ";
    m.subject = assunto + "fim";
    m.cabecalhos = {{"X-Texto",
                     "Cobran\xC3\xA7"
                     "a " +
                         assunto}};
    const std::string msg = monta_mime(m);
    const std::string bloco = msg.substr(0, msg.find("\r\n\r\n"));
    for (size_t i = 0, fim; i < bloco.size(); i = fim + 2) {
        fim = std::min(bloco.find("\r\n", i), bloco.size());
        EXPECT_LE(fim - i, 78u) << bloco.substr(i, fim - i);
    }
    const auto campos = cabecalhos(msg);
    EXPECT_NE(std::find(campos.begin(), campos.end(), "Subject: " + m.subject), campos.end());
}

}  // namespace
