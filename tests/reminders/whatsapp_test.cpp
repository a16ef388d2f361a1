// The WhatsApp reminder's text, its variables and the answers that need no peer.
#include <gtest/gtest.h>

#include "reminders/http.h"
#include "reminders/whatsapp.h"

using namespace tervane::reminders;
using tervane::common::Date;
using tervane::common::Json;

namespace {

const Date HOJE_ENVIO{2025, 3, 14};

Candidato pix() {
    Candidato c;
    c.emp = 1;
    c.bid = 1520;
    c.doc = "NF-12";
    c.nome = "JOÃO DA SILVA";
    c.valor = tervane::common::parse_decimal("1234.5");
    c.venc = {2025, 3, 17};
    c.pix = " 0002PIX ";
    c.linha = "3419 1.09";
    return c;
}

TEST(MsgWhatsapp, PixLineAndNoPaymentForm) {
    EXPECT_EQ(msg_whatsapp(pix(), {2025, 3, 17}, HOJE_ENVIO, "Loja da Ana"),
              "Ola, João Da Silva!\n\nLembrete: seu boleto *NF-12* vence em 3 dias.\n"
              "Vencimento: 17/03/2025\nValor: R$ 1.234,50\n"
              "\n*PIX copia e cola:*\n0002PIX\n"
              "\n_Caso ja tenha efetuado o pagamento, favor desconsiderar esta mensagem._\n"
              "\nLoja da Ana\nPara nao receber estas mensagens, responda SAIR.");
    Candidato linha = pix();
    linha.pix = "";
    linha.doc = std::nullopt;
    EXPECT_EQ(msg_whatsapp(linha, {2025, 3, 13}, HOJE_ENVIO, "A"),
              "Ola, João Da Silva!\n\nLembrete: seu boleto venceu ontem.\n"
              "Vencimento: 13/03/2025\nValor: R$ 1.234,50\n"
              "\n*Linha digitavel:*\n3419109\n"
              "\n_Caso ja tenha efetuado o pagamento, favor desconsiderar esta mensagem._\n"
              "\nA\nPara nao receber estas mensagens, responda SAIR.");
    Candidato nada = linha;
    nada.linha = "..";
    EXPECT_EQ(msg_whatsapp(nada, HOJE_ENVIO, HOJE_ENVIO, "A").find("*Linha"), std::string::npos);
}

TEST(WaVars, NamesInOrderAndPaymentFormSplit) {
    const auto vars = _wa_vars(pix(), {2025, 3, 17}, HOJE_ENVIO, "Assin");
    std::vector<std::string> nomes;
    for (const auto& [n, v] : vars) nomes.push_back(n);
    EXPECT_EQ(nomes, (std::vector<std::string>{"nome", "documento", "quando", "valor", "vencimento",
                                               "pix", "linha", "assinatura", "mensagem"}));
    EXPECT_EQ(vars[0].second, "João Da Silva");
    EXPECT_EQ(vars[2].second, "vence em 3 dias");
    EXPECT_EQ(vars[3].second, "1.234,50");
    EXPECT_EQ(vars[4].second, "17/03/2025");
    EXPECT_EQ(vars[5].second, "0002PIX");
    EXPECT_EQ(vars[6].second, "");  // PIX wins
    EXPECT_EQ(vars[8].second, msg_whatsapp(pix(), {2025, 3, 17}, HOJE_ENVIO, "Assin"));
}

TEST(Placeholders, ReplacedInOrderOthersKept) {
    const WaVars vars = {{"nome", "Ana {{to}}"}, {"to", "5511"}, {"x", "{{x}}"}};
    EXPECT_EQ(_substituir("{{nome}}|{{to}}|{{outro}}|{{x}}{{x}}", vars),
              "Ana 5511|5511|{{outro}}|{{x}}{{x}}");
    EXPECT_EQ(_pct("Ana & Filhos/ç?=#"), "Ana%20%26%20Filhos%2F%C3%A7%3F%3D%23");
}

TEST(EnviarWhatsapp, SettingsErrorsSendNothing) {
    const auto com = [](Json wa) {
        return cfg_lembretes(Json{{"lembretes", {{"whatsapp", std::move(wa)}}}});
    };
    const std::pair<Json, const char*> casos[] = {
        {{{"modo", "sms"}}, "modo whatsapp desconhecido: 'sms'"},
        {{{"modo", "WABA"}}, "waba: falta phone_id/token"},
        {{{"modo", "waba"}, {"waba", {{"phone_id", "1"}, {"token", ""}}}},
         "waba: falta phone_id/token"},
        {{{"modo", "waba"}, {"waba", {{"phone_id", 123}, {"token", "t"}}}},
         "waba: falta 'template' aprovado"},
        // Sealed on another machine: never sent as the token.
        {{{"modo", "waba"},
          {"waba", {{"phone_id", "1"}, {"token", "dpapi:AQAAANCM"}, {"template", "t"}}}},
         "waba: token protegido (clientes.json, chave lembretes.whatsapp.waba.token) nao pode "
         "ser lido nesta maquina"},
        {{{"modo", "Api"}}, "api: falta 'url' do BSP"},
        {{{"modo", "api"}, {"api", {{"url", ""}}}}, "api: falta 'url' do BSP"},
    };
    for (const auto& [wa, info] : casos) {
        const auto r =
            enviar_whatsapp(com(wa), "5511987654321@c.us", pix(), pix().venc, HOJE_ENVIO);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.info, info) << wa.dump();
    }
    EXPECT_THROW(_wa_api({{"url", "http://127.0.0.1:1/"}, {"headers", {{"X-N", 5}}}}, "55",
                         _wa_vars(pix(), pix().venc, HOJE_ENVIO, "a")),
                 std::runtime_error);
}

TEST(Http, NoAnswerIsStatusZeroWithTheReason) {
    const auto r = _http("http://127.0.0.1:1/x", "POST", {}, "{}", 5);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.texto.empty());
    const auto h = _http("http://127.0.0.1:1/x", "POST", {{"Bad Name", "v"}}, "", 5);
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.texto, "cabecalho invalido: \"Bad Name\"");
    const auto e = _wa_api({{"url", "http://127.0.0.1:1/{{to}}"}}, "55 11@c.us",
                           _wa_vars(pix(), pix().venc, HOJE_ENVIO, "a"));
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.info.rfind("HTTP 0 ", 0), 0u) << e.info;
}

}  // namespace
