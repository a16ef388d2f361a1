#include "avisos/mensagens.h"

#include <fmt/format.h>

#include <fmt/ranges.h>

#include "common/unicode.h"
#include "erp/db.h"
#include "notify/formatos.h"

namespace tervane::avisos {
namespace {

using notify::brl;
using notify::data_br;
using notify::html_escape;

// One part of a message: a title, its line, and the rows of a table under it.
struct Secao {
    std::string titulo, linha;
    std::vector<std::string> colunas;
    std::vector<std::vector<std::string>> linhas;
};

Secao secao(std::string titulo, std::string linha, std::vector<std::string> colunas = {}) {
    Secao s;
    s.titulo = std::move(titulo);
    s.linha = std::move(linha);
    s.colunas = std::move(colunas);
    return s;
}

std::string hora(const common::DateTime& t) {
    return common::format_time(t, "%H:%M");
}

std::string quando(const common::DateTime& t) {
    return common::format_time(t, "%d/%m %H:%M");
}

std::string reais(const Decimal& v) {
    return "R$ " + brl(std::optional<Decimal>(v));
}

std::string texto_de(const std::string& topo, const std::vector<Secao>& secoes,
                     const std::string& rodape) {
    std::string t = topo + "\n";
    for (const auto& s : secoes) {
        t += fmt::format("\n{}: {}\n", s.titulo, s.linha);
        for (const auto& l : s.linhas) t += fmt::format("  - {}\n", fmt::join(l, " — "));
    }
    if (!rodape.empty()) t += "\n" + rodape + "\n";
    return t;
}

std::string html_de(const std::string& topo, const std::vector<Secao>& secoes,
                    const std::string& rodape) {
    constexpr const char* CELULA =
        "style=\"border:1px solid #ccc;padding:4px 8px;text-align:left\"";
    std::string h = fmt::format(
        "<html><head><meta charset=\"utf-8\"></head><body "
        "style=\"font-family:Arial,Helvetica,sans-serif;font-size:14px;color:#222\">"
        "<p><b>{}</b></p>",
        html_escape(topo));
    for (const auto& s : secoes) {
        h +=
            fmt::format("<h3 style=\"margin:16px 0 4px\">{}</h3><p style=\"margin:0 0 6px\">{}</p>",
                        html_escape(s.titulo), html_escape(s.linha));
        if (s.linhas.empty()) continue;
        h += "<table style=\"border-collapse:collapse\">";
        if (!s.colunas.empty()) {
            h += "<tr>";
            for (const auto& c : s.colunas) {
                h += fmt::format("<th {}>{}</th>", CELULA, html_escape(c));
            }
            h += "</tr>";
        }
        for (const auto& l : s.linhas) {
            h += "<tr>";
            for (const auto& c : l) h += fmt::format("<td {}>{}</td>", CELULA, html_escape(c));
            h += "</tr>";
        }
        h += "</table>";
    }
    if (!rodape.empty()) h += fmt::format("<p style=\"color:#666\">{}</p>", html_escape(rodape));
    return h + "</body></html>";
}

Aviso montar(std::string assunto, const std::string& topo, const std::vector<Secao>& secoes,
             const std::string& rodape = "") {
    return {std::move(assunto), texto_de(topo, secoes, rodape), html_de(topo, secoes, rodape)};
}

std::string contagem(int n, const char* nome) {
    return fmt::format("{} {}{}", n, nome, n == 1 ? "" : "s");
}

std::vector<Secao> secoes(const Resumo& r) {
    const DoDia& d = r.dia;
    std::vector<Secao> out;
    out.push_back(secao("Registrados hoje",
                        d.emitidos.n ? fmt::format("{}, total {}", contagem(d.emitidos.n, "boleto"),
                                                   reais(d.emitidos.total))
                                     : "nenhum boleto"));
    out.push_back(secao(
        "Baixados hoje",
        d.baixados.n
            ? fmt::format("{}, total {} (multa {}, juros {})", contagem(d.baixados.n, "pagamento"),
                          reais(d.baixados.total), reais(d.baixados.multa), reais(d.baixados.juros))
            : "nenhum pagamento"));
    const auto canal = [&](const char* c) {
        const auto it = d.lembretes.find(c);
        return it == d.lembretes.end() ? 0 : it->second;
    };
    out.push_back(secao("Lembretes enviados",
                        fmt::format("e-mail {}, WhatsApp {}", canal("email"), canal("whatsapp"))));
    if (!d.aguardando.empty()) {
        Secao s =
            secao("Aguardando registro", contagem(static_cast<int>(d.aguardando.size()), "boleto"),
                  {"Boleto", "Motivo", "Quando"});
        for (const auto& l : d.aguardando) {
            s.linhas.push_back({l.rotulo, l.texto, "última tentativa às " + hora(l.ultimo)});
        }
        out.push_back(std::move(s));
    }
    if (!d.falhas.empty()) {
        Secao s = secao("Falhas de hoje", contagem(static_cast<int>(d.falhas.size()), "falha"),
                        {"O quê", "Motivo", "Quando"});
        for (const auto& l : d.falhas) {
            s.linhas.push_back(
                {l.rotulo, l.texto, fmt::format("das {} às {}", hora(l.primeiro), hora(l.ultimo))});
        }
        out.push_back(std::move(s));
    }
    if (!d.avisos.empty()) {
        Secao s =
            secao("Avisos de certificado", contagem(static_cast<int>(d.avisos.size()), "aviso"),
                  {"Certificado", "Aviso"});
        for (const auto& l : d.avisos) s.linhas.push_back({l.rotulo, l.texto});
        out.push_back(std::move(s));
    }
    const Vencidos& v = r.vencidos;
    if (v.erro) {
        out.push_back(secao("Vencidos em aberto", "o ERP não respondeu: " + *v.erro));
    } else {
        Secao s = secao("Vencidos em aberto",
                        v.n ? fmt::format("{}, total {}", contagem(v.n, "boleto"), reais(v.total))
                            : "nenhum boleto",
                        {"Documento", "Pagador", "Vencimento", "Valor"});
        for (const auto& b : v.maiores) {
            s.linhas.push_back({b.documento, b.sacado, data_br(b.venc), reais(b.valor)});
        }
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace

Vencidos vencidos_em_aberto(const config::Cliente& cli, const common::Date& hoje) {
    Vencidos v;
    try {
        auto con = erp::db(cli);
        constexpr const char* ONDE =
            "FROM TB_BOLETO WHERE BOL_STATUS = 'E' AND BOL_DT_VENCIMENTO < ? "
            "AND COALESCE(BOL_VALOR_DOCUMENTO, 0) > 0";
        const auto total =
            con.query(fmt::format("SELECT COUNT(*), SUM(BOL_VALOR_DOCUMENTO) {}", ONDE), {hoje});
        if (!total.empty()) {
            v.n = static_cast<int>(erp::integer(total[0][0]));
            v.total = erp::decimal(total[0][1]).value_or(Decimal(0));
        }
        for (const auto& r : con.query(
                 fmt::format("SELECT FIRST {} BOL_DOCUMENTO, BOL_SACADO_NOME, BOL_DT_VENCIMENTO, "
                             "BOL_VALOR_DOCUMENTO {} ORDER BY BOL_VALOR_DOCUMENTO DESC, "
                             "BOL_DT_VENCIMENTO, BOL_ID",
                             MAIORES_VENCIDOS, ONDE),
                 {hoje})) {
            Vencido b;
            b.documento = erp::text(r[0]);
            b.sacado = erp::text(r[1]);
            if (const auto* d = std::get_if<common::Date>(&r[2])) b.venc = *d;
            if (const auto* t = std::get_if<common::DateTime>(&r[2])) b.venc = t->date;
            b.valor = erp::decimal(r[3]).value_or(Decimal(0));
            v.maiores.push_back(std::move(b));
        }
        con.close();
    } catch (const erp::ErroConexao& e) {
        v.erro = e.curta();
    } catch (const std::exception& e) {
        v.erro = common::prefix(e.what(), 200);
    }
    return v;
}

bool vazio(const Resumo& r) {
    const DoDia& d = r.dia;
    return d.emitidos.n == 0 && d.baixados.n == 0 && d.lembretes.empty() && d.aguardando.empty() &&
           d.falhas.empty() && d.avisos.empty() && r.vencidos.n == 0 && !r.vencidos.erro;
}

Aviso aviso_resumo(const std::string& cliente, const common::Date& dia, const Resumo& r) {
    const std::string assunto = fmt::format("Resumo do dia {} — {}", data_br(dia), cliente);
    if (vazio(r)) {
        const std::string linha = fmt::format("{}: nada hoje ({}).", cliente, data_br(dia));
        return montar(assunto, linha, {});
    }
    return montar(assunto, assunto, secoes(r));
}

Aviso aviso_alerta(const std::string& cliente, const Problema& p) {
    return montar(
        fmt::format("Falha em {}: {}", cliente, p.rotulo),
        fmt::format("{}: {} está falhando desde {}.", cliente, p.rotulo, quando(p.primeiro)),
        {secao("O que falha", p.texto), secao("O que fazer", p.fazer)},
        "Quando voltar a funcionar, uma nova mensagem avisa.");
}

Aviso aviso_normal(const std::string& cliente, const Problema& p, const common::DateTime& agora) {
    return montar(fmt::format("Normalizado em {}: {}", cliente, p.rotulo),
                  fmt::format("{}: {} voltou a funcionar às {} (falhava desde {}).", cliente,
                              p.rotulo, hora(agora), quando(p.primeiro)),
                  {});
}

}  // namespace tervane::avisos
