#include "reminders/whatsapp.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "agent/config/ajustes.h"
#include "billing/transporte.h"
#include "common/clock.h"
#include "common/json_text.h"
#include "common/output.h"
#include "common/segredos.h"
#include "common/unicode.h"
#include "notify/formatos.h"
#include "notify/wa_gateway.h"
#include "platform/protect.h"
#include "reminders/http.h"
#include "reminders/segredos_wa.h"
#include "reminders/waba_erros.h"

namespace tervane::reminders {
namespace {

using common::Json;

const Json& objeto(const Json& cfg, const char* chave) {
    static const Json vazio = Json::object();
    const auto it = cfg.is_object() ? cfg.find(chave) : cfg.end();
    return it != cfg.end() && it->is_object() ? *it : vazio;
}

std::string valor(const Json& obj, const char* chave, std::string padrao = "") {
    const auto it = obj.find(chave);
    if (it == obj.end() || it->is_null()) return padrao;
    return _texto(*it);
}

std::string variavel(const WaVars& vars, std::string_view nome) {
    for (const auto& [n, v] : vars)
        if (n == nome) return v;
    return "";
}

Envio resultado(const RespostaHttp& r, std::initializer_list<long> sucesso,
                const std::vector<std::string>& segredos) {
    bool ok = false;
    for (long s : sucesso) ok = ok || r.status == s;
    // Masked before the cut, so no piece of a secret is left at the end.
    return {ok,
            fmt::format("HTTP {} {}", r.status,
                        common::prefix(common::sem_segredos(r.texto, segredos), TRECHO_INFO)),
            r.incerto};
}

// Keys and texts at any depth; the settings were read with the parser's depth bound.
Json substituir_json(const Json& j, const WaVars& vars) {
    if (j.is_string()) return _substituir(j.get<std::string>(), vars);
    if (j.is_array()) {
        Json out = Json::array();
        for (const auto& v : j) out.push_back(substituir_json(v, vars));
        return out;
    }
    if (j.is_object()) {
        Json out = Json::object();
        for (const auto& [k, v] : j.items()) out[_substituir(k, vars)] = substituir_json(v, vars);
        return out;
    }
    return j;
}

std::string assinatura_de(const LembretesCfg& cfg) {
    return _texto(cfg.value("assinatura", Json()));
}

Envio modo_qr(const LembretesCfg& cfg, std::string_view to, const Candidato& c,
              const common::Date& venc, const common::Date& hoje) {
    return notify::wa::enviar(to, msg_whatsapp(c, venc, hoje, assinatura_de(cfg), feriados(cfg)));
}

Envio modo_waba(const LembretesCfg& cfg, std::string_view to, const Candidato& c,
                const common::Date& venc, const common::Date& hoje) {
    return _wa_waba(objeto(objeto(cfg, "whatsapp"), "waba"), to,
                    _wa_vars(c, venc, hoje, assinatura_de(cfg), feriados(cfg)));
}

Envio modo_api(const LembretesCfg& cfg, std::string_view to, const Candidato& c,
               const common::Date& venc, const common::Date& hoje) {
    return _wa_api(objeto(objeto(cfg, "whatsapp"), "api"), to,
                   _wa_vars(c, venc, hoje, assinatura_de(cfg), feriados(cfg)));
}

}  // namespace

std::string msg_whatsapp(const Candidato& c, const common::Date& venc, const common::Date& hoje,
                         std::string_view assinatura, const common::Feriados& extras) {
    std::string t = fmt::format(
        "Ola, {}!\n\nLembrete: seu boleto {}{}.\nVencimento: {}\nValor: R$ {}\n", nome_saudacao(c),
        notify::trecho_documento(documento(c), "*", "*"), texto_quando(venc, hoje, extras),
        notify::vencimento_br(venc, extras), notify::brl(c.valor));
    const Pagamento pg = _pagamento(c);
    if (pg.tipo == "pix") t += fmt::format("\n*PIX copia e cola:*\n{}\n", pg.valor);
    if (pg.tipo == "linha") t += fmt::format("\n*Linha digitavel:*\n{}\n", pg.valor);
    t += "\n_Caso ja tenha efetuado o pagamento, favor desconsiderar esta mensagem._\n";
    t += fmt::format("\n{}\nPara nao receber estas mensagens, responda SAIR.", assinatura);
    return t;
}

WaVars _wa_vars(const Candidato& c, const common::Date& venc, const common::Date& hoje,
                std::string_view assinatura, const common::Feriados& extras) {
    const Pagamento pg = _pagamento(c);
    return {
        {"nome", nome_saudacao(c)},
        {"documento", documento(c)},
        {"quando", texto_quando(venc, hoje, extras)},
        {"valor", notify::brl(c.valor)},
        {"vencimento", data_br(venc)},
        {"pix", pg.tipo == "pix" ? pg.valor : ""},
        {"linha", pg.tipo == "linha" ? pg.valor : ""},
        {"assinatura", std::string(assinatura)},
        {"mensagem", msg_whatsapp(c, venc, hoje, assinatura, extras)},
    };
}

std::string _substituir(std::string texto, const WaVars& vars) {
    for (const auto& [nome, v] : vars) {
        const std::string marca = "{{" + nome + "}}";
        for (size_t at = texto.find(marca); at != std::string::npos;
             at = texto.find(marca, at + v.size())) {
            texto.replace(at, marca.size(), v);
        }
    }
    return texto;
}

Envio _wa_waba(const Json& waba, std::string_view to, const WaVars& vars) {
    const std::string phone_id = valor(waba, "phone_id"), token = valor(waba, "token"),
                      tpl = valor(waba, "template");
    if (phone_id.empty() || token.empty()) return {false, "waba: falta phone_id/token"};
    // Still sealed: protected on another machine, never sent as it is.
    if (platform::protegido(token)) {
        return {false,
                "waba: token protegido (clientes.json, chave lembretes.whatsapp.waba.token) nao "
                "pode ser lido nesta maquina"};
    }
    if (tpl.empty()) return {false, "waba: falta 'template' aprovado"};
    Json nomes = waba.value("params", Json());
    if (!nomes.is_array() || nomes.empty()) {
        nomes = {"nome", "documento", "quando", "valor", "vencimento"};
    }
    Json params = Json::array();
    for (const auto& n : nomes) {
        params.push_back({{"type", "text"},
                          {"text", common::prefix(variavel(vars, _texto(n)), MAX_PARAM_WABA)}});
    }
    const Json payload = {
        {"messaging_product", "whatsapp"},
        {"to", common::only_digits(to)},
        {"type", "template"},
        {"template",
         {{"name", tpl},
          {"language", {{"code", valor(waba, "lang", "pt_BR")}}},
          {"components", Json::array({{{"type", "body"}, {"parameters", params}}})}}}};
    const std::string url = fmt::format("{}/{}/{}/messages", config::ajuste("GRAPH_HOST"),
                                        _pct(valor(waba, "versao", "v21.0")), _pct(phone_id));
    const auto pedir = [&] {
        return _http(url, "POST",
                     {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}},
                     common::json_compact(payload, common::Ascii::escape), TEMPO_WA_S);
    };
    auto r = pedir();
    Envio e = resultado(r, {200, 201}, segredos_waba(waba));
    if (!e.ok) e.codigo = codigo_graph(r.texto).value_or(0);
    const ErroWaba* erro = erro_waba(e.codigo);
    if (erro && erro->acao == AcaoWaba::repetir) {
        // A rate limit passes: one more try in this run, after the pause the API asks for.
        const double espera =
            std::min(ESPERA_WABA_MAXIMA,
                     billing::_segundos_retry_after(r.retry_after).value_or(ESPERA_WABA_PADRAO));
        common::say(fmt::format("      wa(waba): {} (codigo {}); nova tentativa em {} s",
                                erro->texto, e.codigo, espera));
        common::sleep_seconds(espera);
        r = pedir();
        e = resultado(r, {200, 201}, segredos_waba(waba));
        if (!e.ok) e.codigo = codigo_graph(r.texto).value_or(0);
    }
    return e;
}

Envio _wa_api(const Json& api, std::string_view to, const WaVars& vars) {
    const std::string url = valor(api, "url");
    if (url.empty()) return {false, "api: falta 'url' do BSP"};
    WaVars todas = vars;
    todas.emplace_back("to", common::only_digits(to));

    const Json corpo_cfg = api.value("body", Json());
    const Json corpo_padrao = {{"to", "{{to}}"}, {"message", "{{mensagem}}"}};
    const std::string corpo =
        corpo_cfg.is_string()
            ? _substituir(corpo_cfg.get<std::string>(), todas)
            : common::json_compact(
                  substituir_json(corpo_cfg.is_null() ? corpo_padrao : corpo_cfg, todas),
                  common::Ascii::keep);

    Json headers_cfg = api.value("headers", Json());
    if (!headers_cfg.is_object() || headers_cfg.empty()) {
        headers_cfg = {{"Content-Type", "application/json"}};
    }
    Cabecalhos headers;
    for (const auto& [nome, v] : headers_cfg.items()) {
        if (!v.is_string()) {
            throw std::runtime_error(fmt::format("api: o cabecalho {} deve ser um texto", nome));
        }
        headers.emplace_back(nome, _substituir(v.get<std::string>(), todas));
    }

    // Values inside the URL are percent-encoded, so a name cannot change its path or query.
    WaVars na_url;
    for (const auto& [n, v] : todas) na_url.emplace_back(n, _pct(v));
    const auto r =
        _http(_substituir(url, na_url), valor(api, "metodo", "POST"), headers, corpo, TEMPO_WA_S);
    return resultado(r, {200, 201, 202}, segredos_api(api));
}

const std::map<std::string, ModoWa, std::less<>> MODOS_WA = {
    {"qr", modo_qr},
    {"waba", modo_waba},
    {"api", modo_api},
};

Envio enviar_whatsapp_texto(const LembretesCfg& cfg, std::string_view numero,
                            std::string_view texto) {
    const Json& wa = objeto(cfg, "whatsapp");
    const std::string modo = common::lower(valor(wa, "modo"));
    if (modo.empty() || modo == "qr") {
        const auto chat = notify::wa::wa_num({numero});
        if (!chat) return {false, fmt::format("{} nao e' um celular com WhatsApp", numero)};
        return notify::wa::enviar(*chat, texto);
    }
    if (modo == "api") {
        return _wa_api(objeto(wa, "api"), numero, {{"mensagem", std::string(texto)}});
    }
    return {false, fmt::format("o modo whatsapp '{}' so' envia modelos aprovados", modo)};
}

Envio enviar_whatsapp(const LembretesCfg& cfg, std::string_view to, const Candidato& c,
                      const common::Date& venc, const common::Date& hoje) {
    std::string modo = common::lower(valor(objeto(cfg, "whatsapp"), "modo"));
    if (modo.empty()) modo = "qr";
    const auto it = MODOS_WA.find(modo);
    if (it == MODOS_WA.end()) return {false, fmt::format("modo whatsapp desconhecido: '{}'", modo)};
    return it->second(cfg, to, c, venc, hoje);
}

}  // namespace tervane::reminders
