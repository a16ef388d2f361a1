#include "reminders/email.h"

#include <fmt/format.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <tuple>

#include "agent/config/ajustes.h"
#include "billing/segredos.h"
#include "common/inteiro.h"
#include "common/output.h"
#include "common/unicode.h"
#include "erp/db.h"
#include "notify/email_env.h"
#include "notify/formatos.h"
#include "notify/mime.h"
#include "notify/smtp.h"

namespace tervane::reminders {
namespace {

using common::Json;

constexpr const char* SQL_REMETENTE =
    "SELECT c.EMPN_EMAIL_REPLAY, c.EMPN_EMAIL_REPLAY_NOME, c.EMPN_EMAIL_USUARIO, e.EMP_FANTASIA "
    "FROM TB_EMP_CONF_NFE c LEFT JOIN TB_EMPRESA e ON e.EMP_ID = c.EMPN_EMPRESA "
    "WHERE c.EMPN_EMPRESA = ?";

using ChaveCache = std::tuple<std::string, std::string, std::int64_t>;
std::mutex cache_mtx;
std::map<ChaveCache, ParLegado>& remet_cache() {
    static std::map<ChaveCache, ParLegado> c;
    return c;
}

const Json& email_guardado(const LembretesCfg& cfg) {
    static const Json vazio = Json::object();
    const auto it = cfg.find("email");
    return it != cfg.end() && it->is_object() ? *it : vazio;
}

std::string campo(const Json& obj, const char* chave) {
    const auto it = obj.find(chave);
    return it == obj.end() ? "" : common::strip(_texto(*it));
}

std::optional<std::string> coluna(const erp::Row& r, size_t i) {
    if (i >= r.size() || erp::is_null(r[i])) return std::nullopt;
    return _s(erp::text(r[i]));
}

// The sender and the signature that goes with it.
std::pair<Remetente, std::string> remetente_e_assinatura(const LembretesCfg& cfg,
                                                         const Cliente* cli,
                                                         std::optional<std::int64_t> emp) {
    const std::string assinatura = _texto(cfg.value("assinatura", Json()));
    const std::string pinado = campo(email_guardado(cfg), "remetente_email");
    if (!pinado.empty()) {
        const std::string nome = campo(email_guardado(cfg), "remetente_nome");
        return {{nome.empty() ? pinado : nome, pinado}, assinatura};
    }
    Remetente r{NOME_PADRAO, config::ajuste("RELAY_REMETENTE")};
    const auto fonte = cfg.find("fonte");
    const bool erp_arvedo =
        fonte == cfg.end() || fonte->is_null() || *fonte == "" || *fonte == "arvedo";
    if (cli && erp_arvedo && emp) {
        const auto [nome, email] = _remetente_legado(*cli, *emp);
        if (email) r = {nome.value_or(*email), *email};
    }
    return {r, r.nome.empty() ? assinatura : r.nome};
}

std::string porta_relay(const Json& porta) {
    if (const auto n = common::inteiro_em(porta, common::FAIXA_PORTA)) return std::to_string(*n);
    throw std::runtime_error(
        fmt::format("lembretes.email.porta {}", common::fora_da_faixa(common::FAIXA_PORTA, porta)));
}

std::string texto_plano(const std::string& nome, const std::string& doc, const std::string& quando,
                        const std::string& venc, const std::string& valor, const Pagamento& pg,
                        const std::string& assinatura) {
    std::string t =
        fmt::format("Ola, {}!\n\nLembrete: seu boleto {}{}.\nVencimento: {}\nValor: R$ {}\n", nome,
                    notify::trecho_documento(doc), quando, venc, valor);
    if (pg.tipo == "pix") t += fmt::format("\nPIX copia e cola:\n{}\n", pg.valor);
    if (pg.tipo == "linha") t += fmt::format("\nLinha digitavel:\n{}\n", pg.valor);
    t += "\nCaso ja tenha efetuado o pagamento, favor desconsiderar este email.\n";
    t += fmt::format("\n{}\n\nPara nao receber estes emails, responda com SAIR.", assinatura);
    return t;
}

std::string texto_html(const std::string& nome, const std::string& doc, const std::string& quando,
                       const std::string& venc, const std::string& valor, const Pagamento& pg,
                       const std::string& assinatura) {
    constexpr const char* ROTULO = "padding:3px 10px 3px 0;color:#666";
    constexpr const char* VALOR = "padding:3px 0";
    std::string h =
        "<div style=\"font-family:Arial,Helvetica,sans-serif;font-size:15px;color:#222;"
        "max-width:560px;margin:auto\">";
    h += fmt::format("<p>Ola, <b>{}</b>!</p>", notify::html_escape(nome));
    h += fmt::format("<p>Lembrete: seu boleto {}<b>{}</b>.</p>",
                     notify::trecho_documento(notify::html_escape(doc), "<b>", "</b>"), quando);
    h += fmt::format(
        "<table style=\"border-collapse:collapse;margin:12px 0\">"
        "<tr><td style=\"{0}\">Vencimento</td><td style=\"{1}\"><b>{2}</b></td></tr>"
        "<tr><td style=\"{0}\">Valor</td><td style=\"{1}\"><b style=\"color:#0a5a28\">R$ "
        "{3}</b></td></tr></table>",
        ROTULO, VALOR, venc, valor);
    if (pg.tipo == "pix") {
        h += fmt::format(
            "<p style=\"color:#666;margin:10px 0 4px\">PIX copia e cola:</p>"
            "<p style=\"font-family:monospace;font-size:12px;word-break:break-all;"
            "background:#f5f5f5;padding:10px;border-radius:6px;margin:0\">{}</p>",
            notify::html_escape(pg.valor));
    }
    if (pg.tipo == "linha") {
        h += fmt::format(
            "<p style=\"color:#666;margin:10px 0 4px\">Linha digitavel:</p>"
            "<p style=\"font-family:monospace;font-size:13px;margin:0\">{}</p>",
            notify::html_escape(pg.valor));
    }
    h += "<p style=\"font-size:13px;color:#888;margin:14px 0 0\">Caso ja tenha efetuado o "
         "pagamento, favor desconsiderar este email.</p>"
         "<hr style=\"border:none;border-top:1px solid #e2e2e2;margin:16px 0\">";
    h += fmt::format(
        "<p style=\"font-size:12px;color:#aaa\">{}<br>Para nao receber, responda SAIR.</p></div>",
        notify::html_escape(assinatura));
    return h;
}

}  // namespace

Json _email_cfg(const LembretesCfg& cfg) {
    Json e = email_guardado(cfg);
    if (!e.contains("modo")) e["modo"] = "vm_email";
    if (!e.contains("host")) e["host"] = config::ajuste("RELAY_HOST");
    if (!e.contains("porta")) e["porta"] = PORTA_RELAY;
    return e;
}

std::optional<std::string> _s(std::optional<std::string_view> texto) {
    if (!texto) return std::nullopt;
    std::string t = common::strip(*texto);
    if (t.empty()) return std::nullopt;
    return t;
}

ParLegado _remetente_legado(const Cliente& cli, std::int64_t emp) {
    const ChaveCache chave{_texto(cli.value("nome", Json())), _texto(cli.value("database", Json())),
                           emp};
    {
        std::lock_guard lock(cache_mtx);
        const auto it = remet_cache().find(chave);
        if (it != remet_cache().end()) return it->second;
    }
    ParLegado par;
    std::string senha;
    try {
        const erp::Conexao c = erp::conexao_cliente(cli);
        senha = c.password;
        erp::Connection con = erp::connect(c);
        const auto linhas = con.query(SQL_REMETENTE, {erp::Value(emp)});
        con.close();
        if (!linhas.empty()) {
            const auto& r = linhas.front();
            const auto replay = coluna(r, 0), replay_nome = coluna(r, 1), usuario = coluna(r, 2),
                       fantasia = coluna(r, 3);
            par.second = replay ? replay : usuario;
            par.first = replay_nome ? replay_nome : fantasia ? fantasia : par.second;
        }
    } catch (const std::exception& e) {
        common::say(fmt::format("   [remetente] emp {}: nao li do legado ({}) -> fallback config",
                                emp, billing::erro_curto(e.what(), 80, {senha})));
        par = {};
    }
    std::lock_guard lock(cache_mtx);
    return remet_cache().emplace(chave, par).first->second;
}

Remetente _remetente(const LembretesCfg& cfg, const Cliente* cli, std::optional<std::int64_t> emp) {
    return remetente_e_assinatura(cfg, cli, emp).first;
}

std::string assunto_email(const Candidato& c, const common::Date& venc, const common::Date& hoje,
                          const common::Feriados& extras) {
    const std::string doc = documento(c), quando = texto_quando(venc, hoje, extras);
    // Without a number the subject reads as a sentence of its own.
    if (doc.empty()) return "Lembrete: seu boleto " + quando;
    return fmt::format("Lembrete: boleto {} - {}", doc, quando);
}

std::string monta_email_lembrete(const Candidato& c, std::string_view para, std::string pdf,
                                 const common::Date& venc, const common::Date& hoje,
                                 const LembretesCfg& cfg, const Cliente* cli) {
    const auto [remetente, assinatura] = remetente_e_assinatura(cfg, cli, c.emp);
    const common::Feriados extras = feriados(cfg);
    const std::string nome = nome_saudacao(c), doc = documento(c),
                      quando = texto_quando(venc, hoje, extras),
                      data = notify::vencimento_br(venc, extras), valor = notify::brl(c.valor);
    const Pagamento pg = _pagamento(c);

    notify::Mensagem m;
    m.from = {remetente.nome, remetente.email};
    m.to = {{"", std::string(para)}};
    if (_texto(_email_cfg(cfg)["modo"]) != "vm_email") m.reply_to = m.from;
    m.subject = assunto_email(c, venc, hoje, extras);
    m.texto = texto_plano(nome, doc, quando, data, valor, pg, assinatura);
    m.html = texto_html(nome, doc, quando, data, valor, pg, assinatura);
    m.anexos.push_back({notify::nome_anexo(c), "application/pdf", std::move(pdf)});
    const size_t arroba = remetente.email.rfind('@');
    m.dominio_id =
        arroba == std::string::npos ? remetente.email : remetente.email.substr(arroba + 1);
    if (m.dominio_id.empty()) m.dominio_id = config::ajuste("MAIL_DOMINIO");
    m.cabecalhos.emplace_back("List-Unsubscribe",
                              fmt::format("<mailto:{}?subject=SAIR>", remetente.email));
    return notify::monta_mime(m);
}

void enviar_email_lembrete(std::string_view msg, const LembretesCfg& cfg,
                           const notify::smtp::AoAceitar& aceito) {
    const Json e = _email_cfg(cfg);
    if (_texto(e["modo"]) == "vm_email") {
        const notify::smtp::Relay relay{_texto(e["host"]), porta_relay(e["porta"]), false, "", ""};
        const auto r = notify::smtp::submeter(relay, msg, aceito);
        if (!r.ok) {
            const auto texto = fmt::format("relay {}:{}: {}", relay.host, relay.porta, r.info);
            if (r.incerto) throw notify::EnvioIncerto(texto);
            throw std::runtime_error(texto);
        }
        return;
    }
    const auto r = notify::smtp::enviar(notify::smtp::smtp_cfg(config::data_dir()), msg, aceito);
    if (!r.ok && r.incerto) throw notify::EnvioIncerto(r.info);
    if (!r.ok) throw std::runtime_error(r.info);
}

}  // namespace tervane::reminders
