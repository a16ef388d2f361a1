#include "billing/inter.h"

#include <fmt/format.h>

#include <functional>
#include <stdexcept>

#include "billing/campos.h"
#include "billing/pagador.h"
#include "billing/regras.h"
#include "billing/texto.h"
#include "billing/transporte.h"
#include "common/output.h"
#include "common/unicode.h"

namespace tervane::billing {
namespace {

constexpr const char* COBRANCAS = "/cobranca/v3/cobrancas";

long long paginas(const Json& d) {
    for (const Json& v :
         {_valor(d, "totalPaginas"), _valor(_valor(d, "paginacao"), "totalPaginas")}) {
        const auto n = common::decimal_from_json(v);
        if (n && *n >= 1) return n->convert_to<long long>();
    }
    return 1;
}

struct Caminhada {
    std::optional<Resposta> recusa;  // a page answered other than 200 ended the walk
    long long alem = 0;              // the pages the bank claimed when the bound ended it
};

// Walks a charge list from page 0, handing each charge to `visita` until it answers false
// or the pages end, reading at most `limite` pages.
Caminhada cada_pagina(const ContaCfg& cfg, const std::string& token, const std::string& consulta,
                      long long limite, const std::function<bool(const Json&)>& visita) {
    for (long long pagina = 0;; ++pagina) {
        const Resposta r =
            c6(cfg, "GET",
               fmt::format("{}?{}&paginacao.itensPorPagina={}&paginacao.paginaAtual={}", COBRANCAS,
                           consulta, ITENS_POR_PAGINA_INTER, pagina),
               token);
        if (r.status != 200) return {r};
        const Json d = ler_json("Inter", "GET /cobranca/v3/cobrancas", r.status, r.texto);
        if (!d.is_object()) {
            throw std::runtime_error("lista de cobrancas do Inter inesperada: " +
                                     _trecho(r.texto, 200, cfg, token));
        }
        Json lista = _valor(d, "cobrancas");
        if (!lista.is_array() || lista.empty()) lista = _valor(d, "content");
        if (!lista.is_array() || lista.empty()) return {};
        for (const Json& item : lista) {
            const Json cobranca = _valor(item, "cobranca");
            const Json& c = cobranca.is_object() && !cobranca.empty() ? cobranca : item;
            if (c.is_object() && !visita(c)) return {};
        }
        const long long total = paginas(d);
        if (pagina + 1 >= total) return {};
        if (pagina + 1 >= limite) return {std::nullopt, total};
    }
}

}  // namespace

Json _corpo_inter(const ContaCfg& cfg, const BoletoPendente& b) {
    const std::string doc = _doc_pagador(b.sacado_doc);
    Json pagador{
        {"cpfCnpj", doc},
        {"tipoPessoa", _tipo_pessoa(doc)},
        {"nome", _campo(b.sacado_nome, "Cliente", 100, "nome do pagador (BOL_SACADO_NOME)")},
        {"endereco", _campo(b.sacado_end, "N/D", 90, "endereco do pagador")},
        {"numero", _campo(b.sacado_num, "S/N", 10, "numero do pagador")},
        {"bairro", _campo(b.sacado_bairro, "Centro", 60, "bairro do pagador")},
        {"cidade", _campo(b.sacado_cidade, "N/D", 60, "cidade do pagador")},
        {"uf", _uf_pagador(b.sacado_uf)},
        {"cep", _cep8(b.sacado_cep)}};
    // Never cut: a shortened address is another person's.
    const std::string email = common::strip(b.sacado_email);
    if (!email.empty() && !_email_recusado(email, EMAIL_MAX_INTER)) pagador["email"] = email;

    Json corpo{{"seuNumero", ext_ref(cfg.empresa, b.id, REF_CURTA)},
               {"valorNominal", _numero(b.valor)},
               {"dataVencimento", common::iso(b.vencimento)},
               {"numDiasAgenda", _dias_apos_vencimento(cfg.mdias, PRAZO_INTER).dias},
               {"pagador", std::move(pagador)}};
    auto [mora, multa] = _mora_multa_inter(cfg);
    if (mora) corpo["mora"] = std::move(*mora);
    if (multa) corpo["multa"] = std::move(*multa);
    return corpo;
}

DetalheInter _ler_detalhe_inter(const Json& d) {
    const Json boleto = _valor(d, "boleto");
    const std::string nosso = _texto(_valor(boleto, "nossoNumero"));
    if (nosso.empty()) return {};
    std::string linha = _texto(_valor(boleto, "linhaDigitavel"));
    if (linha.empty()) linha = _texto(_valor(boleto, "codigoBarras"));
    return {nosso, common::only_digits(linha), _texto(_valor(_valor(d, "pix"), "pixCopiaECola"))};
}

DetalheInter _inter_detalhe(const ContaCfg& cfg, const std::string& token,
                            const std::string& codigo, int tentativas) {
    // The code comes from the bank; encoded, it can only name a charge.
    const std::string path = std::string(COBRANCAS) + "/" + _form_valor(codigo);
    for (int i = 0; i < tentativas; ++i) {
        const Resposta r = c6(cfg, "GET", path, token);
        if (r.status == 200) {
            DetalheInter d =
                _ler_detalhe_inter(ler_json("Inter", "GET " + path, r.status, r.texto));
            if (!d.nosso.empty()) return d;
        }
        common::sleep_seconds(PAUSA_DETALHE);
    }
    return {};
}

std::optional<std::string> _inter_por_seunumero(const ContaCfg& cfg, const std::string& token,
                                                const std::string& ref, const Date& vencimento) {
    const std::string dia = common::iso(vencimento);
    std::optional<std::string> achado;
    // Filtered by the reference, so the answer is one page however many charges share the day.
    const Caminhada cam = cada_pagina(
        cfg, token,
        fmt::format("dataInicial={}&dataFinal={}&filtrarDataPor=VENCIMENTO&seuNumero={}", dia, dia,
                    _form_valor(ref)),
        MAX_PAGINAS_REFERENCIA, [&](const Json& c) {
            if (_texto(_valor(c, "seuNumero")) != ref) return true;
            const std::string cod = _texto(_valor(c, "codigoSolicitacao"));
            if (cod.empty()) return true;  // nothing to take over through
            achado = cod;
            return false;
        });
    // A refused look-up cannot say that no charge exists: one may be registering still.
    if (cam.recusa) {
        throw std::runtime_error(fmt::format(
            "consulta Inter (seuNumero={}) antes de emitir: {} {} — nada enviado; tenta na "
            "proxima execucao",
            ref, cam.recusa->status, _trecho(cam.recusa->texto, 300, cfg, token)));
    }
    // Nor can a walk that stopped short of the pages the bank claims.
    if (!achado && cam.alem) {
        throw std::runtime_error(fmt::format(
            "consulta Inter (seuNumero={}) antes de emitir: o Inter diz {} paginas para um so "
            "seuNumero; lidas {} sem achar — nada enviado; tenta na proxima execucao",
            ref, cam.alem, MAX_PAGINAS_REFERENCIA));
    }
    return achado;
}

namespace {

Emissao assumir_inter(const ContaCfg& cfg, const std::string& token, const BoletoPendente& b,
                      const std::string& ref, const std::string& cod) {
    common::say(fmt::format(
        "   [Inter] BOL_ID {} ja registrado no Inter (seuNumero={}) — recuperando cod={} "
        "(sem reemitir)",
        b.id, ref, _visivel(cod).substr(1, _visivel(cod).size() - 2)));
    DetalheInter d = _inter_detalhe(cfg, token, cod);
    if (d.nosso.empty()) {
        throw std::runtime_error(fmt::format(
            "Inter BOL_ID {} recuperado (cod={}) mas nossoNumero ainda processando; tenta no "
            "proximo ciclo",
            b.id, cod));
    }
    return {d.nosso, d.linha, d.pix, cod};
}

Emissao conferida(const BoletoPendente& b, Emissao e) {
    conferir_nosso("Inter", b.id, e.nosso, NOSSO_MAX_INTER);
    conferir_pix("Inter", b.id, e.pix);
    return e;
}

}  // namespace

Emissao emitir_inter(const ContaCfg& cfg, const std::string& token, const BoletoPendente& b) {
    const std::string ref = ext_ref(cfg.empresa, b.id, REF_CURTA);
    if (b.valor < Decimal(MINIMO_INTER)) {
        throw std::runtime_error(
            fmt::format("Inter BOL_ID {}: valor R${} abaixo do minimo do Inter (R$2,50)", b.id,
                        common::decimal_text(b.valor, 2)));
    }
    if (const auto cod = _inter_por_seunumero(cfg, token, ref, b.vencimento)) {
        return conferida(b, assumir_inter(cfg, token, b, ref, *cod));
    }
    const Json corpo = _corpo_inter(cfg, b);
    if (auto aviso = _aviso_email(cfg.empresa, b.id, b.sacado_email, "Inter", EMAIL_MAX_INTER)) {
        common::say(*aviso);
    }
    const Resposta r =
        _criar(cfg, COBRANCAS, token, corpo, fmt::format("emissao Inter BOL_ID {}", b.id),
               "pelo seuNumero " + ref);
    if (r.status != 200 && r.status != 201) {
        // Inter refuses a repeated charge for 30 minutes: the earlier one is taken over.
        if (const auto cod = _inter_por_seunumero(cfg, token, ref, b.vencimento)) {
            return conferida(b, assumir_inter(cfg, token, b, ref, *cod));
        }
        throw std::runtime_error(fmt::format("emissao Inter BOL_ID {}: {} {}", b.id, r.status,
                                             _trecho(r.texto, 1500, cfg, token)));
    }
    const std::string cod = _texto(_valor(
        ler_json("Inter", "POST /cobranca/v3/cobrancas", r.status, r.texto), "codigoSolicitacao"));
    if (cod.empty()) {
        throw std::runtime_error(fmt::format(
            "emissao Inter BOL_ID {}: sem codigoSolicitacao: {} — a cobranca pode existir no "
            "Inter; sera consultada pelo seuNumero {} na proxima execucao",
            b.id, _trecho(r.texto, 500, cfg, token), ref));
    }
    DetalheInter d = _inter_detalhe(cfg, token, cod);
    if (d.nosso.empty()) {
        throw std::runtime_error(fmt::format(
            "Inter BOL_ID {} registrado (cod={}) mas nossoNumero ainda processando; sera "
            "recuperado no proximo ciclo (anti-duplicidade por seuNumero)",
            b.id, _visivel(cod).substr(1, _visivel(cod).size() - 2)));
    }
    return conferida(b, {d.nosso, d.linha, d.pix, cod});
}

Pagos consultar_inter(const ContaCfg& cfg, const std::string& token, const Periodo& periodo) {
    Pagos pagos;
    const Caminhada cam = cada_pagina(
        cfg, token,
        fmt::format("dataInicial={}&dataFinal={}&filtrarDataPor=PAGAMENTO&situacao=RECEBIDO",
                    common::iso(periodo.de), common::iso(periodo.ate)),
        MAX_PAGINAS_INTER, [&](const Json& c) {
            Pago p;
            const Json ext = _valor(c, "seuNumero");
            if (ext.is_string()) p.ext = ext.get<std::string>();
            p.c6id = _texto(_valor(c, "codigoSolicitacao"));
            const Json recebido = _valor(c, "valorTotalRecebido");
            p.valor_pago = _presente(recebido) ? recebido : _valor(c, "valorNominal");
            p.dt_pagto = _texto_nao_vazio(_valor(c, "dataSituacao"));
            if (!p.dt_pagto) p.dt_pagto = _texto_nao_vazio(_valor(c, "dataHoraSituacao"));
            pagos.lista.push_back(std::move(p));
            return true;
        });
    if (cam.recusa) {
        throw std::runtime_error(fmt::format("consulta pagos Inter conta {}: {} {}", cfg.conta,
                                             cam.recusa->status,
                                             _trecho(cam.recusa->texto, 200, cfg, token)));
    }
    if (cam.alem) {
        common::say(fmt::format(
            "   [!] Inter conta {}: lista de cobrancas com mais de {} paginas; lidas so as "
            "primeiras",
            cfg.conta, MAX_PAGINAS_INTER));
    }
    pagos.completa = !cam.alem;
    return pagos;
}

}  // namespace tervane::billing
