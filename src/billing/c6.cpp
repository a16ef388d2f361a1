#include "billing/c6.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "agent/config/paths.h"
#include "billing/campos.h"
#include "billing/pagador.h"
#include "billing/regras.h"
#include "billing/texto.h"
#include "billing/transporte.h"
#include "common/files.h"
#include "common/output.h"
#include "common/unicode.h"

namespace tervane::billing {
namespace {

namespace fs = std::filesystem;
using common::prefix;

bool hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Decimal places of an amount as written, so a sum keeps them ("50.00" + "53.50" is "103.50").
int casas(const Json& v) {
    const std::string t = v.is_string() ? v.get<std::string>() : v.dump();
    const size_t ponto = t.find('.');
    if (ponto == std::string::npos) return 0;
    int n = 0;
    for (size_t i = ponto + 1; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) ++n;
    return n;
}

// The exact sum of the payments' amounts, or none when one is not a number.
std::optional<Json> soma(const Json& pagamentos) {
    Decimal total = 0;
    int escala = 0;
    bool algum = false;
    for (const auto& p : pagamentos) {
        const Json valor = _valor(p, "amount");
        if (valor.is_null()) continue;
        algum = true;
        std::optional<Decimal> d;
        try {
            d = common::decimal_from_json(valor);
        } catch (const std::exception&) {
            return std::nullopt;  // beyond any amount: not a number here
        }
        if (!d) return std::nullopt;
        total += *d;
        escala = std::max(escala, casas(valor));
    }
    if (!algum) return std::nullopt;  // no amount at all: the charge's own fields say
    const std::string texto = common::decimal_text(total, escala);
    // An amount in exponent form has no places to keep: then the exact shortest text.
    return Json(common::parse_decimal(texto) == total ? texto : common::decimal_text(total));
}

Pago pago_c6(const Json& c) {
    const Json pagamentos = _valor(c, "payments");
    const bool com_pagamentos = pagamentos.is_array() && !pagamentos.empty();
    Pago p;
    if (com_pagamentos) {
        if (auto s = soma(pagamentos)) p.valor_pago = *s;
        const Json& ultimo = pagamentos.back();
        p.dt_pagto = _texto_nao_vazio(_valor(ultimo, "payment_date"));
        if (!p.dt_pagto) p.dt_pagto = _texto_nao_vazio(_valor(ultimo, "credit_date"));
    }
    if (p.valor_pago.is_null()) {
        for (const char* k : {"paid_amount", "total_paid", "amount"}) {
            if (_presente(_valor(c, k))) {
                p.valor_pago = _valor(c, k);
                break;
            }
        }
    }
    // Payments whose amount is no number, and nothing else to read: the settlement must see
    // the bad amount and skip, not settle at the amount due.
    if (p.valor_pago.is_null() && com_pagamentos) {
        for (const auto& pg : pagamentos) {
            if (!_valor(pg, "amount").is_null()) {
                p.valor_pago = _valor(pg, "amount");
                break;
            }
        }
    }
    if (!p.dt_pagto) p.dt_pagto = _texto_nao_vazio(_valor(c, "payment_date"));
    if (!p.dt_pagto) p.dt_pagto = _texto_nao_vazio(_valor(c, "paid_at"));
    const Json ext = _valor(c, "external_reference_id");
    if (ext.is_string()) p.ext = ext.get<std::string>();
    p.c6id = _texto(_valor(c, "id"));
    return p;
}

Json lista_c6(const Json& d) {
    if (d.is_array()) return d;
    if (d.is_object()) {
        for (const char* k : {"content", "items", "bank_slips"}) {
            const Json v = _valor(d, k);
            if (v.is_array() && !v.empty()) return v;
        }
    }
    return Json::array();
}

long long paginas(const Json& d) {
    if (!d.is_object()) return 1;
    const auto n = common::decimal_from_json(_valor(d, "total_pages"));
    return n && *n >= 1 ? n->convert_to<long long>() : 1;
}

}  // namespace

std::optional<std::string> _pix_evp(std::string_view key) {
    const std::string k = common::strip(key);
    constexpr size_t grupos[] = {8, 4, 4, 4, 12};
    size_t at = 0;
    for (size_t g = 0; g < std::size(grupos); ++g) {
        if (g > 0) {
            if (at >= k.size() || k[at] != '-') return std::nullopt;
            ++at;
        }
        for (size_t i = 0; i < grupos[g]; ++i, ++at) {
            if (at >= k.size() || !hex(k[at])) return std::nullopt;
        }
    }
    if (at != k.size()) return std::nullopt;
    return k;
}

std::string _c6_addr(std::string_view rua, std::string_view numero) {
    const std::string r = common::strip(rua.empty() ? "N/D" : rua);
    const std::string n = common::strip(numero.empty() ? "S/N" : numero);
    const std::string cheia = r + ", " + n;
    if (common::length(cheia) <= 40) return cheia;
    const long long espaco = 40 - static_cast<long long>(common::length(n) + 2);
    if (espaco > 0) {
        return prefix(common::rstrip(prefix(r, static_cast<size_t>(espaco))) + ", " + n, 40);
    }
    return prefix(cheia, 40);
}

Json _corpo_c6(const ContaCfg& cfg, const BoletoPendente& b, const std::string& chave_pix) {
    if (b.vencimento < common::local_today()) {
        throw std::runtime_error(
            fmt::format("vencimento (BOL_DT_VENCIMENTO) {} ja passou: o C6 so registra boletos com "
                        "vencimento a partir de hoje — ajuste o vencimento no ERP",
                        common::iso(b.vencimento)));
    }
    Json endereco{{"address", _c6_addr(_campo(b.sacado_end, "N/D", 200, "endereco do pagador"),
                                       _campo(b.sacado_num, "S/N", 200, "numero do pagador"))},
                  {"neighborhood", _campo(b.sacado_bairro, "Centro", 40, "bairro do pagador")},
                  {"city", _campo(b.sacado_cidade, "N/D", 40, "cidade do pagador")},
                  {"state", _uf_pagador(b.sacado_uf)},
                  {"zip_code", _cep8(b.sacado_cep)}};
    Json payer{{"name", _campo(b.sacado_nome, "Cliente", 40, "nome do pagador (BOL_SACADO_NOME)")},
               {"tax_id", _doc_pagador(b.sacado_doc)},
               {"address", std::move(endereco)}};
    const std::string email = common::strip(b.sacado_email);
    if (!email.empty() && !_email_recusado(email, EMAIL_MAX_C6)) payer["email"] = email;

    Json metodo{{"bank_slip",
                 {{"billing_scheme", cfg.carteira},
                  {"instructions", Json::array({"Nao receber apos o vencimento"})}}}};
    if (!chave_pix.empty()) metodo["pix"] = {{"key", chave_pix}, {"type", "EVP"}};

    Json corpo{{"external_reference_id", ext_ref(cfg.empresa, b.id, REF_LONGA)},
               {"amount", _numero(b.valor)},
               {"due_date", common::iso(b.vencimento)},
               {"description", _campo(b.documento, "Cobranca", 40, "documento (BOL_DOCUMENTO)")},
               {"days_after_due_date", _dias_apos_vencimento(cfg.mdias, PRAZO_C6).dias},
               {"payer", std::move(payer)},
               {"payment_method", std::move(metodo)}};
    if (auto fees = fees_do_config(cfg)) corpo["fees"] = std::move(*fees);
    return corpo;
}

Emissao _ler_emissao_c6(const Json& d) {
    const Json metodo = _valor(d, "payment_method");
    const Json slip = _valor(metodo, "bank_slip");
    Emissao e;
    e.nosso = _texto(_valor(slip, "our_number"));
    e.linha = common::only_digits(_texto(_valor(slip, "digitable_line")));
    e.pix = _texto(_valor(_valor(metodo, "pix"), "qr_code"));
    return e;
}

std::optional<Emissao> _c6_por_referencia(const ContaCfg& cfg, const std::string& token,
                                          const std::string& ref, long long bol_id) {
    const std::string path = "/v2/bank_slips/" + ref;  // the reference is [0-9A-Z] only
    const Resposta r = c6(cfg, "GET", path, token);
    if (r.status == 404) return std::nullopt;
    if (r.status != 200) {
        throw std::runtime_error(fmt::format(
            "consulta C6 BOL_ID {} (ref {}) antes de emitir: {} {} — nada enviado; tenta na "
            "proxima execucao",
            bol_id, ref, r.status, _trecho(r.texto, 300, cfg, token)));
    }
    Emissao e = _ler_emissao_c6(ler_json("C6", "GET " + path, r.status, r.texto));
    if (e.nosso.empty()) {
        throw std::runtime_error(fmt::format(
            "C6 BOL_ID {}: a cobranca ref {} existe mas sem our_number ainda; tenta na proxima "
            "execucao",
            bol_id, ref));
    }
    return e;
}

namespace {

// The number was checked before, so the line cannot carry anything but digits.
Emissao assumir_c6(const BoletoPendente& b, const std::string& ref, Emissao e) {
    common::say(fmt::format(
        "   [C6] BOL_ID {} ja registrado no C6 (external_reference_id={}) — recuperando "
        "nosso={} (sem reemitir)",
        b.id, ref, e.nosso));
    return e;
}

}  // namespace

Emissao emitir_c6(const ContaCfg& cfg, const std::string& token, const BoletoPendente& b) {
    // C6 refuses a bank slip without a billing scheme; say so before sending anything.
    if (common::strip(cfg.carteira).empty()) {
        throw std::runtime_error(fmt::format(
            "conta {}: carteira (BOLC_CARTEIRA) vazia — o C6 exige a carteira (billing_scheme). "
            "Preencha a carteira da conta no ERP.",
            cfg.conta));
    }
    const std::string chave = common::strip(cfg.pixkey);
    if (!chave.empty() && !_pix_evp(chave)) {
        throw std::runtime_error(fmt::format(
            "conta {}: C6 BolePix exige chave PIX ALEATORIA (EVP, formato UUID); a configurada "
            "e' {}. Gere a chave aleatoria no C6 (web banking) e coloque esse UUID no KeyUser "
            "da conta no ERP.",
            cfg.conta, _repr(chave)));
    }
    const std::string ref = ext_ref(cfg.empresa, b.id, REF_LONGA);  // or fails: never cut
    const auto conferida = [&](Emissao e) {
        conferir_nosso("C6", b.id, e.nosso, NOSSO_MAX_C6);
        conferir_pix("C6", b.id, e.pix);
        return e;
    };
    // C6 keys every charge by our reference: a charge made by an earlier run that never got
    // written back (a crash, a lost answer) is taken over instead of registered again.
    if (auto existente = _c6_por_referencia(cfg, token, ref, b.id)) {
        return assumir_c6(b, ref, conferida(*existente));
    }
    const Json corpo = _corpo_c6(cfg, b, chave);
    if (auto aviso = _aviso_email(cfg.empresa, b.id, b.sacado_email, "C6", EMAIL_MAX_C6)) {
        common::say(*aviso);
    }
    const Resposta r = _criar(cfg, "/v2/bank_slips", token, corpo,
                              fmt::format("emissao BOL_ID {} (carteira={})", b.id, cfg.carteira),
                              "pela referencia " + ref);
    if (r.status != 201) {
        // Refused because the reference exists (another run registered it meanwhile)?
        if (auto existente = _c6_por_referencia(cfg, token, ref, b.id)) {
            return assumir_c6(b, ref, conferida(*existente));
        }
        throw std::runtime_error(fmt::format("emissao BOL_ID {} (carteira={}): {} {}", b.id,
                                             cfg.carteira, r.status,
                                             _trecho(r.texto, 1500, cfg, token)));
    }
    Emissao e;
    try {
        e = _ler_emissao_c6(ler_json("C6", "POST /v2/bank_slips", r.status, r.texto));
    } catch (const std::exception& erro) {
        throw std::runtime_error(fmt::format(
            "emissao BOL_ID {}: {} — a cobranca existe no C6; sera consultada pela referencia "
            "{} na proxima execucao",
            b.id, erro.what(), ref));
    }
    if (e.nosso.empty()) {
        throw std::runtime_error(fmt::format(
            "emissao BOL_ID {}: resposta 201 sem our_number: {} — a cobranca existe no C6; sera "
            "consultada pela referencia {} na proxima execucao",
            b.id, _trecho(r.texto, 300, cfg, token), ref));
    }
    return conferida(e);
}

Pagos consultar_c6(const ContaCfg& cfg, const std::string& token, const Periodo& periodo) {
    Pagos pagos;
    // C6 answers page by page; every page is read, or payments beyond the first are lost.
    for (long long pagina = 0;; ++pagina) {
        const Resposta r =
            c6(cfg, "GET",
               fmt::format("/v2/bank_slips?status=PAID&payment_date_from={}"
                           "&payment_date_to={}&page={}",
                           common::iso(periodo.de), common::iso(periodo.ate), pagina),
               token);
        if (r.status != 200) {
            throw std::runtime_error(fmt::format("consulta pagos conta {}: {} {}", cfg.conta,
                                                 r.status, _trecho(r.texto, 200, cfg, token)));
        }
        const Json d = ler_json("C6", "GET /v2/bank_slips (pagos)", r.status, r.texto);
        const Json lista = lista_c6(d);
        if (!lista.empty()) _capturar_schema_pago(r.texto);
        for (const auto& c : lista) {
            if (c.is_object()) pagos.lista.push_back(pago_c6(c));
        }
        if (lista.empty() || pagina + 1 >= paginas(d)) break;
        if (pagina + 1 >= MAX_PAGINAS_C6) {
            common::say(fmt::format(
                "   [!] C6 conta {}: lista de pagos com mais de {} paginas; lidas so as primeiras",
                cfg.conta, MAX_PAGINAS_C6));
            pagos.completa = false;
            break;
        }
    }
    return pagos;
}

void _capturar_schema_pago(std::string_view raw, const fs::path& pasta) {
    try {
        const fs::path flag = pasta / "_CAPTURADO.flag";
        if (fs::exists(flag)) return;
        fs::create_directories(pasta);
        const common::DateTime agora = common::local_now();
        const fs::path arquivo =
            pasta / ("pago_raw_" + common::format_time(agora, "%Y%m%d_%H%M%S") + ".json");
        common::write_file(arquivo, raw);
        common::write_file(flag, common::format_time(agora, "%Y-%m-%dT%H:%M:%S.%f"));
        common::say(fmt::format(
            "   [SCHEMA] 1o PAGO real capturado -> {} | conferir campos (valor pago/data) e "
            "ajustar consultar_pagos(); apagar {} p/ recapturar",
            common::utf8_name(arquivo), common::utf8_name(flag)));
    } catch (const std::exception& e) {
        common::say(fmt::format("   [SCHEMA] falha ao salvar raw do pago: {}", e.what()));
    }
}

void _capturar_schema_pago(std::string_view raw) {
    fs::path pasta;
    try {
        pasta = config::data_dir() / "schema_pago";
    } catch (const std::exception& e) {
        common::say(fmt::format("   [SCHEMA] falha ao salvar raw do pago: {}", e.what()));
        return;
    }
    _capturar_schema_pago(raw, pasta);
}

}  // namespace tervane::billing
