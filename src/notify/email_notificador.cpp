#include "notify/email_notificador.h"

#include <fmt/format.h>

#include <algorithm>
#include <boost/core/demangle.hpp>
#include <optional>
#include <typeinfo>

#include "agent/config/ajustes.h"
#include "common/files.h"
#include "common/output.h"
#include "common/unicode.h"
#include "notify/boleto_pdf.h"
#include "notify/formatos.h"
#include "notify/horario.h"
#include "notify/linha_digitavel.h"
#include "notify/mime.h"
#include "notify/notificador.h"
#include "notify/optout.h"
#include "notify/pasta_run.h"
#include "notify/smtp.h"

namespace tervane::notify::email_notif {
namespace {

namespace fs = std::filesystem;
using namespace notificador;

constexpr size_t FALHA_MAX = 160;

void completar(Candidato& c, const erp::Row& r) {
    c.email = texto_ou_nulo(r[9]);
}

std::string texto_plano(const std::string& nome, const std::string& venc, const std::string& valor,
                        const std::string& pix) {
    std::string t = fmt::format(
        "Ola, {}!\n\nSegue sua cobranca (pagamento por PIX). O QR Code esta no anexo.\n\n"
        "Vencimento: {}\nValor: R$ {}\n",
        nome, venc, valor);
    if (!pix.empty()) t += fmt::format("\nPIX copia e cola:\n{}\n", pix);
    t += "\nCaso ja tenha efetuado o pagamento, favor desconsiderar este email.\n";
    t += fmt::format("\n{}\n\nPara nao receber estes emails, responda com SAIR.",
                     config::ajuste("CONTATO"));
    return t;
}

std::string texto_html(const std::string& nome, const std::string& venc, const std::string& valor,
                       const std::string& pix) {
    std::vector<std::string> l;
    l.push_back(
        "<div style=\"font-family:Arial,Helvetica,sans-serif;font-size:15px;color:#222;"
        "max-width:560px;margin:auto\">");
    l.push_back(fmt::format("  <p>Ola, <b>{}</b>!</p>", html_escape(nome)));
    l.push_back("  <p>Segue sua cobranca (pagamento por <b>PIX</b>). O QR Code esta no anexo.</p>");
    l.push_back("  <table style=\"border-collapse:collapse;margin:14px 0\">");
    l.push_back(
        fmt::format("    <tr><td style=\"padding:4px 10px 4px 0;color:#666\">Vencimento</td>"
                    "<td style=\"padding:4px 0\"><b>{}</b></td></tr>",
                    venc));
    l.push_back(
        fmt::format("    <tr><td style=\"padding:4px 10px 4px 0;color:#666\">Valor</td>"
                    "<td style=\"padding:4px 0\"><b style=\"color:#0a5a28\">R$ {}</b></td></tr>",
                    valor));
    l.push_back("  </table>");
    if (!pix.empty()) {
        l.push_back(
            fmt::format("  <p style=\"margin:10px 0 4px;color:#666\">PIX copia e cola:</p>"
                        "<p style=\"font-family:monospace;font-size:12px;word-break:break-all;"
                        "background:#f5f5f5;padding:10px;border-radius:6px;margin:0\">{}</p>",
                        html_escape(pix)));
    }
    l.push_back(
        "  <p style=\"font-size:13px;color:#888;margin:14px 0 0\">Caso ja tenha efetuado o "
        "pagamento, favor desconsiderar este email.</p>");
    l.push_back(fmt::format(
        "  <hr style=\"border:none;border-top:1px solid #e2e2e2;margin:18px 0\">"
        "<p style=\"font-size:13px;color:#777\">{}</p>"
        "<p style=\"font-size:12px;color:#aaa\">Para nao receber estes emails, responda com "
        "<b>SAIR</b>.</p></div>",
        html_escape(config::ajuste("CONTATO"))));
    std::string out;
    for (size_t i = 0; i < l.size(); ++i) out += (i ? "\n" : "") + l[i];
    return out;
}

std::string dominio(const std::string& endereco) {
    const size_t arroba = endereco.rfind('@');
    return arroba == std::string::npos ? endereco : endereco.substr(arroba + 1);
}

std::string descricao(const std::exception& e) {
    return fmt::format("{}: {}", boost::core::demangle(typeid(e).name()), e.what());
}

}  // namespace

std::vector<Candidato> candidatos(erp::Connection& conn) {
    return notificador::candidatos(conn, "COALESCE(NULLIF(b.BOL_EMAIL, ''), p.PES_EMAIL)",
                                   completar);
}

std::string monta_email(const smtp::SmtpCfg& cfg, const Candidato& c, const std::string& to_addr,
                        std::string pdf, const common::Feriados& extras) {
    const std::string nome = nome_saudacao(c.nome);
    const std::string venc = data_br(c.venc), linha_venc = vencimento_br(c.venc, extras);
    const std::string valor = brl(c.valor);
    const std::string pix = common::strip(c.pix.value_or(""));
    const std::string remetente = cfg.at("SMTP_FROM");

    Mensagem m;
    m.from = {FROM_NOME, remetente};
    m.to = {{"", to_addr}};
    const auto reply = parse_endereco(config::ajuste("REPLY_TO"));
    if (reply) m.reply_to = *reply;
    m.subject = fmt::format("Velmora - sua cobranca (PIX) com vencimento em {}", venc);
    m.dominio_id = dominio(remetente);
    m.cabecalhos = {{"List-Unsubscribe", fmt::format("<mailto:{}?subject=SAIR>", remetente)},
                    {"List-Unsubscribe-Post", "List-Unsubscribe=One-Click"}};
    m.texto = texto_plano(nome, linha_venc, valor, pix);
    m.html = texto_html(nome, linha_venc, valor, pix);
    m.anexos.push_back({nome_anexo(c), "application/pdf", std::move(pdf)});
    return monta_mime(m);
}

int email_notificador(const std::vector<std::string>& args) {
    const Flags f = ler_flags(args, {"--teste", "--cap", "--limit"});
    const auto data = preparar();
    if (!f.dry && em_hold(data)) return 0;
    const auto cfg = smtp::smtp_cfg(data);
    std::optional<platform::FileLock> trava;
    if (!f.dry && !(trava = travar_execucao(Canal::email, data))) return 0;

    auto [lista, feriados] = candidatos_do_primeiro_cliente(candidatos);
    auto st = _state(Canal::email, data);
    if (!f.dry && !f.teste) contar_interrompidos(st);
    const auto optout = optout_set(Canal::email, data);
    std::vector<Candidato> fila;
    for (auto& c : lista) {
        if (ja_enviado(st, *c.emp, *c.bid)) continue;
        const std::string dest = f.teste ? *f.teste : c.email.value_or("");
        if (!email_valido(dest)) continue;
        if (optout.contains(common::lower(common::strip(c.email.value_or(""))))) continue;
        if (nao_cobra(c, common::strip(dest))) continue;
        c._to = common::strip(dest);
        fila.push_back(std::move(c));
    }

    const int cap = f.cap.value_or(CAP_DIA_EMAIL);
    const int hoje = enviados_hoje(st);
    const int restante = std::max(0, cap - hoje);
    const int permitido = std::min({restante, MAX_RUN, f.limit.value_or(MAX_RUN)});
    common::say(fmt::format(
        "candidatos: {} | enviados hoje: {} | cap/dia: {} | restante hoje: {} | ESTE run: {}",
        fila.size(), hoje, cap, restante, permitido));
    common::say(fmt::format("FROM: {} <{}> | SMTP: {}:{}", FROM_NOME, cfg.at("SMTP_FROM"),
                            cfg.at("SMTP_HOST"), cfg.at("SMTP_PORT")));
    if (f.teste) {
        common::say(
            fmt::format("*** MODO TESTE: tudo vai pra {} (nao marca como enviado) ***", *f.teste));
    }
    if (!f.dry && fila.size() > static_cast<size_t>(permitido)) fila.resize(permitido);

    const size_t n = fila.size();
    int enviados = 0;
    // The sheets go to the message from memory; a folder only for those kept for the user.
    std::optional<PastaRun> pasta;
    if (f.dry || f.keep) {
        pasta.emplace(fs::temp_directory_path(), "email");
        pasta->manter();
    }
    for (size_t i = 1; i <= n; ++i) {
        const Candidato& c = fila[i - 1];
        if (const std::string erro = erro_linha(c.linha.value_or("")); !erro.empty()) {
            common::say(
                fmt::format("   [!] BOL={} linha digitavel invalida no ERP ({}) -> o PDF "
                            "vai sem codigo de barras",
                            *c.bid, erro));
        }
        std::string ficha = ficha_pdf(c, std::nullopt, feriados);
        fs::path pdf;
        if (pasta) {
            pdf = pasta->caminho() / fmt::format("boleto_{}_{}.pdf", *c.emp, *c.bid);
            common::write_file(pdf, ficha);
        }
        if (f.dry) {
            common::say(fmt::format("--- [{}] emp={} BOL={} -> {} (R$ {} venc {}) PDF={}", i,
                                    *c.emp, *c.bid, *c._to, brl(c.valor), dia_mes(c.venc),
                                    texto_path(pdf)));
            continue;
        }
        if (const auto motivo = impedimento(st, c, f.teste.has_value(), cap)) {
            common::say(fmt::format("[{}/{}] BOL={} -> {} : {}", i, n, *c.bid, *c._to, *motivo));
        } else {
            const std::string proprio = c.email.value_or("");
            // The intent first: a run that dies from here on never sends this one again.
            if (!f.teste) intencao(st, *c.emp, *c.bid, proprio, *c._to);
            const auto registrar = [&] {
                if (!f.teste) marca(st, *c.emp, *c.bid, proprio);
            };
            Envio r;
            try {
                r = smtp::enviar(cfg, monta_email(cfg, c, *c._to, std::move(ficha), feriados),
                                 registrar);
                if (!r.ok) r.info = common::prefix(r.info, FALHA_MAX);
            } catch (const smtp::ErroConfigEmail&) {
                if (!f.teste) desiste(st, *c.emp, *c.bid);
                throw;
            } catch (const ErroMarca& e) {
                avisar_sem_registro(i, n, c, e);
                throw;
            } catch (const std::exception& e) {
                r = {false, common::prefix(descricao(e), FALHA_MAX)};
            }
            // The relay may hold it with its answer lost: sending again could repeat it.
            const bool contado = r.ok || (r.incerto && !f.teste);
            if (contado && !r.ok) {
                try {
                    registrar();
                } catch (const ErroMarca& e) {
                    avisar_sem_registro(i, n, c, e);
                    throw;
                }
            }
            if (!contado && !f.teste) desiste(st, *c.emp, *c.bid);
            common::say(fmt::format("[{}/{}] BOL={} -> {} : {}", i, n, *c.bid, *c._to,
                                    r.ok      ? "OK"
                                    : contado ? "sem resposta (" + r.info +
                                                    "); pode ter sido enviado, contado como enviado"
                                              : "FALHOU " + r.info));
            if (contado) ++enviados;
        }
        if (i < n) pausa(INT_ENVIO_MIN, INT_ENVIO_MAX);
    }
    if (!f.dry) common::say(fmt::format("\nENVIADOS neste run: {}", enviados));
    return 0;
}

}  // namespace tervane::notify::email_notif
