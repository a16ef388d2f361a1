#include <gtest/gtest.h>

#include "agent/pasta_temp.h"
#include "avisos/config.h"
#include "avisos/dia.h"
#include "avisos/mensagens.h"

namespace {

using namespace tervane;
using namespace tervane::avisos;
using common::DateTime;
using common::Fato;
using common::Json;
using tervane::testing::PastaTemp;

config::Cliente cliente(const char* avisos) {
    return {{"nome", "Loja"}, {"avisos", common::json_parse(avisos)}};
}

TEST(CfgAvisos, ReadsWhatTheKeysHoldAndFillsTheDefaults) {
    EXPECT_FALSE(cfg_avisos(config::Cliente{{"nome", "Loja"}}).has_value());
    EXPECT_FALSE(cfg_avisos(cliente("null")).has_value());
    const auto padrao = cfg_avisos(cliente("{}"));
    ASSERT_TRUE(padrao);
    EXPECT_TRUE(padrao->email.empty());
    EXPECT_EQ(padrao->resumo_minuto, 18 * 60);  // the end of business hours
    EXPECT_EQ(padrao->alerta_horas, 2);
    EXPECT_FALSE(padrao->nada_hoje);
    const auto c = cfg_avisos(cliente(R"({"email": ["a@loja.com", " b@loja.com ", ""],
        "whatsapp": "+55 (31) 98765-4321", "resumo_hora": "07:05", "alerta_horas": 24,
        "nada_hoje": true})"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->email, (std::vector<std::string>{"a@loja.com", "b@loja.com"}));
    EXPECT_EQ(c->whatsapp, "5531987654321");
    EXPECT_EQ(c->resumo_minuto, 7 * 60 + 5);
    EXPECT_EQ(c->alerta_horas, 24);
    EXPECT_TRUE(c->nada_hoje);
    // One address as a text, the number as a JSON number, as people write them.
    const auto d = cfg_avisos(cliente(R"({"email": "a@loja.com", "whatsapp": 31987654321})"));
    EXPECT_EQ(d->email, std::vector<std::string>{"a@loja.com"});
    EXPECT_EQ(d->whatsapp, "31987654321");
}

TEST(CfgAvisos, RefusesWhatTheCyclesCannotUseNamingTheKey) {
    const std::pair<const char*, const char*> casos[] = {
        {R"([1])", "a chave \"avisos\" deve ser um objeto, veio [1]"},
        {R"({"email": {"a": 1}})", "\"avisos.email\" deve ser uma lista de e-mails"},
        {R"({"email": ["a@loja.com, b@loja.com"]})", "tem um e-mail inválido"},
        {R"({"email": ["Dono <a@loja.com>"]})", "tem um e-mail inválido"},
        {R"({"email": ["a@loja.com\r\nBcc: x@y.com"]})", "tem um e-mail inválido"},
        {R"({"whatsapp": "9876-5432"})", "deve ter DDD e número"},
        {R"({"whatsapp": "31 9876 abc"})", "deve ser um número de telefone"},
        {R"({"resumo_hora": "7:05"})", "deve ser uma hora HH:MM"},
        {R"({"resumo_hora": "23:60"})", "deve ser uma hora HH:MM"},
        {R"({"resumo_hora": 18})", "deve ser uma hora HH:MM"},
        {R"({"alerta_horas": 0})", "\"avisos.alerta_horas\" deve ser um numero inteiro de 1 a 720"},
        {R"({"alerta_horas": 1.5})", "de 1 a 720, veio 1.5"},
        {R"({"nada_hoje": "sim"})", "\"avisos.nada_hoje\" deve ser true ou false"},
    };
    for (const auto& [avisos, trecho] : casos) {
        try {
            cfg_avisos(cliente(avisos));
            ADD_FAILURE() << avisos;
        } catch (const std::runtime_error& e) {
            const std::string msg = e.what();
            EXPECT_TRUE(msg.starts_with("clientes.json: cliente 'Loja': ")) << msg;
            EXPECT_NE(msg.find(trecho), std::string::npos) << avisos << " -> " << msg;
        }
    }
}

struct DiaTeste : ::testing::Test {
    PastaTemp pasta;
    Dia d = abrir_dia(pasta.dir);
    DateTime t{{2025, 3, 7}, 10, 0, 0};

    DateTime mais(int minutos) const {
        DateTime x = t;
        x.minute += minutos;
        x.hour += x.minute / 60;
        x.minute %= 60;
        return x;
    }
    void fato(Fato f, const char* chave, const char* valor = "0",
              const DateTime* quando = nullptr) {
        common::Ocorrencia o;
        o.fato = f;
        o.cliente = "Loja";
        o.chave = chave;
        o.rotulo = f == Fato::lembrete ? "email" : "conta C6-01";
        o.texto = "falhou";
        o.valor = *common::parse_decimal(valor);
        guardar(d, o, quando ? *quando : t);
    }
};

TEST_F(DiaTeste, AFactRecordedTwiceCountsOnce) {
    fato(Fato::emitido, "1/10", "150.00");
    fato(Fato::emitido, "1/10", "150.00");  // a run that repeats what it already reported
    fato(Fato::emitido, "1/11", "0.10");
    fato(Fato::baixado, "1/10", "153.50");
    fato(Fato::lembrete, "1/10/-3/email");
    fato(Fato::lembrete, "1/10/-3/email");
    fato(Fato::nao_emitido, "1/12");
    fato(Fato::nao_emitido, "1/11");  // registered since: no longer waiting
    const DoDia dia = do_dia(d, "Loja", t.date);
    EXPECT_EQ(dia.emitidos.n, 2);
    EXPECT_EQ(common::decimal_text(dia.emitidos.total, 2), "150.10");
    EXPECT_EQ(dia.baixados.n, 1);
    EXPECT_EQ(dia.lembretes.at("email"), 1);
    ASSERT_EQ(dia.aguardando.size(), 2u);
    fato(Fato::emitido, "1/12", "5");
    EXPECT_EQ(do_dia(d, "Loja", t.date).aguardando.size(), 1u);
    // Another client's day and another day are their own.
    EXPECT_EQ(do_dia(d, "Outra", t.date).emitidos.n, 0);
    EXPECT_EQ(do_dia(d, "Loja", common::add_days(t.date, 1)).emitidos.n, 0);
}

TEST_F(DiaTeste, AProblemLastsOnlyWhileCyclesRunAndEndsOnceTold) {
    fato(Fato::falhou, "certificado 1/C6-01");
    const DateTime a = mais(10), b = mais(25), c = mais(200), e = mais(210);
    fato(Fato::falhou, "certificado 1/C6-01", "0", &a);
    contar_tempo(d, "Loja", a, 900);
    contar_tempo(d, "Loja", b, 900);
    contar_tempo(d, "Loja", c, 900);  // 175 min without a cycle: the agent was off
    contar_tempo(d, "Loja", e, 900);
    auto ps = problemas(d, "Loja");
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0].segundos, 35 * 60);
    EXPECT_EQ(ps[0].primeiro, t);
    EXPECT_EQ(ps[0].ultimo, a);
    EXPECT_TRUE(ps[0].ativo);
    // The day's failure keeps its first and last time.
    const DoDia dia = do_dia(d, "Loja", t.date);
    ASSERT_EQ(dia.falhas.size(), 1u);
    EXPECT_EQ(dia.falhas[0].primeiro, t);
    EXPECT_EQ(dia.falhas[0].ultimo, a);

    // Not alerted: over without a word.
    fato(Fato::normal, "certificado 1/C6-01");
    EXPECT_TRUE(problemas(d, "Loja").empty());

    // Alerted: it waits for its end to be told.
    fato(Fato::falhou, "emitir 1/C6-01");
    alertado(d, "Loja", "emitir 1/C6-01", t.date);
    fato(Fato::normal, "emitir 1/C6-01");
    ps = problemas(d, "Loja");
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_FALSE(ps[0].ativo);
    EXPECT_EQ(ps[0].alertado, "2025-03-07");
    encerrar(d, "Loja", "emitir 1/C6-01");
    EXPECT_TRUE(problemas(d, "Loja").empty());
}

TEST_F(DiaTeste, AnIntentWithoutOutcomeCountsAsSentAndARefusalMayBeTriedAgain) {
    EXPECT_FALSE(ja_enviado(d, "resumo|Loja|2025-03-07|email"));
    EXPECT_TRUE(intencao(d, "resumo|Loja|2025-03-07|email", t));
    // A process that dies here leaves the intent: the message may have gone out.
    Dia outro = abrir_dia(pasta.dir);
    EXPECT_TRUE(ja_enviado(outro, "resumo|Loja|2025-03-07|email"));
    // Another process running beside it does not take it too.
    EXPECT_FALSE(intencao(outro, "resumo|Loja|2025-03-07|email", t));
    desistir(outro, "resumo|Loja|2025-03-07|email");
    EXPECT_FALSE(ja_enviado(d, "resumo|Loja|2025-03-07|email"));
}

TEST_F(DiaTeste, OldRowsArePruned) {
    fato(Fato::emitido, "1/10", "1");
    fato(Fato::falhou, "lembretes");
    intencao(d, "resumo|Loja|2025-03-07|email", t);
    DateTime depois = t;
    depois.date = common::add_days(t.date, GUARDA_DIAS + 1);
    podar(d, depois);
    EXPECT_EQ(do_dia(d, "Loja", t.date).emitidos.n, 0);
    EXPECT_TRUE(do_dia(d, "Loja", t.date).falhas.empty());
    EXPECT_TRUE(problemas(d, "Loja").empty());
    EXPECT_FALSE(ja_enviado(d, "resumo|Loja|2025-03-07|email"));
}

TEST(Mensagens, ADayWithNothingIsOneLineAndTextInTheHtmlIsEscaped) {
    Resumo nada;
    const Aviso a = aviso_resumo("Loja", {2025, 3, 7}, nada);
    EXPECT_EQ(a.texto, "Loja: nada hoje (07/03/2025).\n");
    EXPECT_EQ(a.assunto, "Resumo do dia 07/03/2025 — Loja");

    Resumo r;
    r.dia.emitidos = {2, *common::parse_decimal("1234.5")};
    r.vencidos.n = 1;
    r.vencidos.total = 40;
    r.vencidos.maiores.push_back({"NF <1>", "Silva & Filhos", {2025, 2, 1}, 40});
    const Aviso b = aviso_resumo("Loja <Centro>", {2025, 3, 7}, r);
    EXPECT_NE(b.texto.find("Registrados hoje: 2 boletos, total R$ 1.234,50\n"), std::string::npos)
        << b.texto;
    EXPECT_NE(b.texto.find("  - NF <1> — Silva & Filhos — 01/02/2025 — R$ 40,00\n"),
              std::string::npos);
    EXPECT_NE(b.html.find("Silva &amp; Filhos"), std::string::npos);
    EXPECT_NE(b.html.find("Loja &lt;Centro&gt;"), std::string::npos);
    EXPECT_EQ(b.html.find("<Centro>"), std::string::npos);
    EXPECT_EQ(b.html.find("NF <1>"), std::string::npos);
}

}  // namespace
