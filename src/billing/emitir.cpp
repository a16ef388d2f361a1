#include "billing/emitir.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <span>
#include <utility>

#include "agent/config/ajustes.h"
#include "billing/conta.h"
#include "billing/equipe.h"
#include "billing/fatos_conta.h"
#include "billing/grupos.h"
#include "billing/regras.h"
#include "billing/segredos.h"
#include "billing/sessao.h"
#include "billing/texto.h"
#include "billing/transporte.h"
#include "billing/trava.h"
#include "common/output.h"
#include "common/parada.h"
#include "common/unicode.h"

namespace tervane::billing {
namespace {

using common::Json;
using erp::Value;

// A boleto's error text is cut where it is shown.
constexpr size_t CORTE_BOLETO = 900;

// Whole numbers made of ASCII digits only, as they may be written into a statement.
std::optional<std::int64_t> digitos(std::string_view s) {
    if (s.empty() || s.size() > 18) return std::nullopt;
    std::int64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Digits only and at most 2147483647, the receivable's number column.
std::optional<std::int64_t> cabe_em_int32(const std::string& nosso) {
    if (nosso.empty()) return std::nullopt;
    for (char c : nosso) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    const auto inicio = nosso.find_first_not_of('0');
    if (inicio == std::string::npos) return 0;
    const auto n = digitos(std::string_view(nosso).substr(inicio));
    if (!n || *n > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return n;
}

std::vector<std::int64_t> especies_extras(const Json& especies) {
    std::vector<std::int64_t> out;
    if (!especies.is_array()) return out;
    for (const auto& e : especies) {
        if (auto n = digitos(common::strip(texto_json(e)))) out.push_back(*n);
    }
    return out;
}

common::DateTime momento(const Corte& c) {
    if (const auto* d = std::get_if<common::Date>(&c)) return common::DateTime{*d};
    return std::get<common::DateTime>(c);
}

std::optional<common::DateTime> data_hora(std::string_view s) {
    // YYYY-MM-DD, "T" or a blank, HH:MM or HH:MM:SS.
    if (s.size() != 16 && s.size() != 19) return std::nullopt;
    const auto d = common::parse_iso_date(s.substr(0, 10));
    if (!d || (s[10] != 'T' && s[10] != ' ')) return std::nullopt;
    auto campo = [&](size_t at, int max) -> std::optional<int> {
        if (s.size() < at + 2) return std::nullopt;
        const auto n = digitos(s.substr(at, 2));
        if (!n || *n > max) return std::nullopt;
        return static_cast<int>(*n);
    };
    const auto h = campo(11, 23), m = campo(14, 59);
    if (!h || !m || s[13] != ':') return std::nullopt;
    common::DateTime t{*d, *h, *m};
    if (s.size() == 19) {
        const auto sec = campo(17, 59);
        if (!sec || s[16] != ':') return std::nullopt;
        t.second = *sec;
    }
    return t;
}

struct Trabalho {
    ContaBoleto conta;
    ContaCfg cfg;
    std::vector<BoletoPendente> boletos;
};

std::string nome_de(const std::string& banco) {
    const BankAdapter* ad = adapter(banco);
    return ad ? ad->nome : banco;
}

// (company, BOL_ID) of the boletos an account that could issue has already taken in this
// run: a boleto two accounts list (through its payment kind or the client's extra kinds)
// goes to the first one that can actually issue it, and is never registered twice.
using Tomados = std::set<std::pair<std::int64_t, std::int64_t>>;

std::vector<Trabalho> coletar(erp::Connection& con, const Cliente& cli, const std::string& tag,
                              const std::optional<Corte>& corte) {
    std::vector<Trabalho> trabalho;
    for (auto& c : contas_boleto(con, bancos_do_cliente(cli))) {
        const std::string nome = nome_de(c.banco);
        auto cfg = config_conta(con, c.empresa, c.conta, c.banco);
        if (!cfg || cfg->cid.empty()) {
            common::say(fmt::format("  empresa {} conta {} {} sem credencial no ERP — pulando",
                                    c.empresa, c.conta, nome));
            continue;
        }
        Trabalho t{c, std::move(*cfg), {}};
        auto boletos =
            pendentes(con, c.empresa, c.conta, c.banco, cli.value("especies_c6", Json()), corte);
        size_t errados = 0;
        for (const auto& b : boletos) {
            if (!b.conta_atual.empty() && b.conta_atual != c.conta) ++errados;
        }
        const std::string sufixo =
            errados ? fmt::format(" ({} em conta errada -> reencaminhando p/ {})", errados, c.conta)
                    : "";
        common::say(fmt::format("{} empresa {} conta {} ({}): {} pendente(s){}", tag, c.empresa,
                                c.conta, nome, boletos.size(), sufixo));
        if (boletos.empty()) continue;
        if (t.cfg.pixkey.empty()) t.cfg.pixkey = _pixkey_conta(con, c.empresa, c.conta);
        t.boletos = std::move(boletos);
        trabalho.push_back(std::move(t));
    }
    return trabalho;
}

// The account's boletos that no earlier account of this run has taken; those are taken now.
std::vector<const BoletoPendente*> tomar(const std::string& tag, const Trabalho& t,
                                         Tomados& tomados) {
    std::vector<const BoletoPendente*> meus;
    std::vector<std::string> fora;
    for (const auto& b : t.boletos) {
        if (tomados.insert({t.conta.empresa, b.id}).second) {
            meus.push_back(&b);
        } else {
            fora.push_back(std::to_string(b.id));
        }
    }
    if (!fora.empty()) {
        common::say(fmt::format(
            "{} empresa {} conta {} ({}): {} boleto(s) ja listado(s) por outra conta nesta "
            "execucao, fica(m) com ela: BOL_ID {}",
            tag, t.conta.empresa, t.conta.conta, nome_de(t.conta.banco), fora.size(),
            fmt::join(fora, ", ")));
    }
    return meus;
}

void avisar_prazo(const std::string& tag, const Trabalho& t, const BankAdapter& ad) {
    const Dias d = _dias_apos_vencimento(t.cfg.mdias, ad.prazo);
    if (!d.ajustado) return;
    common::say(fmt::format(
        "{} empresa {} conta {} ({}): BOLC_MULTA_DIAS={} fora do que o {} aceita (0 a {} dias "
        "inteiros); enviado {}",
        tag, t.conta.empresa, t.conta.conta, ad.nome, common::decimal_text(*t.cfg.mdias), ad.nome,
        ad.prazo.maximo, d.dias));
}

// Once the bank said yes, nothing may lead to a second create: a failed write-back says what
// the bank holds, and the next run takes the charge over through the look-up.
// `guardar`, when given, takes the connection once the write-back is done with it.
void gravar(const Cliente& cli, const Trabalho& t, const BankAdapter& ad, const BoletoPendente& b,
            const Emissao& e, std::optional<erp::Connection>* guardar) {
    try {
        auto con = erp::db(cli);  // closed on every way out, uncommitted work rolled back
        _gravar_emissao(con, t.conta.empresa, t.conta.conta, b.id, e.nosso, e.linha, e.pix,
                        t.cfg.carteira, e.correspondente);
        if (guardar) guardar->emplace(std::move(con));
    } catch (const WriteBackError&) {
        throw;
    } catch (const std::exception& erro) {
        throw std::runtime_error(fmt::format(
            "registrado no {} (nosso={}) mas a gravacao no ERP falhou: {} — a proxima execucao "
            "recupera a cobranca no banco pela referencia, sem emitir outra",
            ad.nome, e.nosso, uma_linha(erro.what())));
    }
}

struct Pedido {
    std::optional<Emissao> emissao;
    std::string erro;                 // why there is none
    std::vector<std::string> linhas;  // what was said on the way, shown in turn
};

struct Gravacao {
    std::vector<std::string> linhas;
    std::exception_ptr erro;  // a write-back that must end the run
};

Pedido pedir_ao_banco(const BankAdapter& ad, const Trabalho& t, const std::string& token,
                      const BoletoPendente& b) {
    Pedido p;
    const common::Captura captura;
    try {
        // The ERP leaves no due date only by mistake; no bank gets a made-up one.
        if (b.vencimento == common::Date{}) {
            throw std::runtime_error("boleto sem data de vencimento no ERP");
        }
        p.emissao = ad.emitir(t.cfg, token, b);
    } catch (const std::exception& e) {
        p.erro = e.what();
    }
    p.linhas = captura.linhas;
    return p;
}

// The boletos' requests side by side on the team's threads; this one carries the first.
std::vector<Pedido> em_voo(Equipe& equipe, const BankAdapter& ad, const Trabalho& t,
                           const std::string& token,
                           std::span<const BoletoPendente* const> boletos) {
    std::vector<Pedido> out(boletos.size());
    Equipe::Vez vez(equipe);
    size_t lancados = 1;
    for (; lancados < boletos.size(); ++lancados) {
        const bool foi =
            vez.lancar([&, k = lancados] { out[k] = pedir_ao_banco(ad, t, token, *boletos[k]); });
        if (!foi) break;  // no thread to be had: the rest go out here, one after the other
    }
    out[0] = pedir_ao_banco(ad, t, token, *boletos[0]);
    for (size_t k = lancados; k < boletos.size(); ++k)
        out[k] = pedir_ao_banco(ad, t, token, *boletos[k]);
    return out;
}

// Write-backs that touch one row go one after another: each writes its own boleto, taken once
// in the run, and the receivable it names.
std::vector<size_t> por_recebimento(std::span<const BoletoPendente* const> boletos) {
    std::map<long long, size_t> primeiro;
    std::vector<size_t> grupo(boletos.size());
    for (size_t j = 0; j < boletos.size(); ++j) {
        const auto& rec = boletos[j]->recebimento;
        grupo[j] = rec ? primeiro.try_emplace(*rec, j).first->second : j;
    }
    return grupo;
}

void concluir(const Cliente& cli, const Trabalho& t, const BankAdapter& ad, const BoletoPendente& b,
              const Pedido& p, const std::string& token, const std::string& senha,
              std::optional<erp::Connection>* guardar) {
    for (const auto& linha : p.linhas) common::say(linha);
    try {
        if (!p.emissao) throw std::runtime_error(p.erro);
        gravar(cli, t, ad, b, *p.emissao, guardar);
        relatar_emitido(cli, t.conta.empresa, b.id, b.valor);
        common::say(fmt::format("   [ok] {} emp={} BOL_ID={} nosso={}", ad.nome, t.conta.empresa,
                                b.id, p.emissao->nosso));
    } catch (const WriteBackError&) {
        throw;
    } catch (const std::exception& e) {
        const std::string motivo =
            erro_curto(uma_linha(e.what()), CORTE_BOLETO, {t.cfg.csec, token, senha});
        relatar_nao_emitido(cli, t.conta.empresa, b.id, motivo);
        common::say(fmt::format("   [!] emp={} BOL_ID={} FALHOU: {} — pulando esse boleto",
                                t.conta.empresa, b.id, motivo));
    }
}

// The batch's answers into the ERP once none is in flight, each over its own connection, at
// most `conexoes` at once, shown in the boletos' order.
void gravar_lote(Equipe& equipe, const Cliente& cli, const Trabalho& t, const BankAdapter& ad,
                 std::span<const BoletoPendente* const> parte, const std::vector<Pedido>& pedidos,
                 const std::string& token, const std::string& senha, size_t conexoes) {
    std::vector<Gravacao> gravacoes(parte.size());
    // A write-back that fails ends the run, but only once the batch's other charges,
    // already made at the bank, have their numbers in the ERP.
    std::exception_ptr fim;
    // With more than one connection allowed, the first write-back's stays open (one of
    // them) until the batch's last is done: a Firebird server with no other connection
    // closes the database at each last one, and holds every connection arriving meanwhile
    // for a second.
    std::optional<erp::Connection> primeira;
    const bool guardar = conexoes > 1;
    em_grupos(
        equipe, por_recebimento(parte), guardar ? conexoes - 1 : 1,
        [&](size_t j, bool sozinha) {
            common::Captura captura;
            try {
                concluir(cli, t, ad, *parte[j], pedidos[j], token, senha,
                         sozinha && guardar ? &primeira : nullptr);
            } catch (...) {
                gravacoes[j].erro = std::current_exception();
            }
            gravacoes[j].linhas = std::move(captura.linhas);
            return sozinha && primeira.has_value();
        },
        [&](size_t j) {
            for (const auto& linha : gravacoes[j].linhas) common::say(linha);
            if (!gravacoes[j].erro) return;
            if (!fim) {
                fim = gravacoes[j].erro;
                return;
            }
            try {
                std::rethrow_exception(gravacoes[j].erro);
            } catch (const std::exception& e) {
                common::say(fmt::format("   [!] {}", e.what()));  // the run ends with the first
            }
        });
    if (fim) std::rethrow_exception(fim);
}

// False when the account cannot issue (no adapter, certificate, token): its boletos stay
// free for a later account that lists them.
bool emitir_conta(const Cliente& cli, const std::string& tag, Trabalho& t, bool dry,
                  Tomados& tomados) {
    const BankAdapter* ad = adapter(t.conta.banco);
    if (!ad) {
        common::say(fmt::format("{} banco {} sem adaptador — pulando", tag, t.conta.banco));
        return false;
    }
    const std::string senha = texto_cliente(cli, "password");
    std::string token;
    try {
        t.cfg._ctx = ctx_relatado(cli, t.conta, t.cfg, dry);
        token = token_da_conta(t.cfg, *ad);
    } catch (const std::exception& e) {
        const std::string motivo =
            erro_curto(uma_linha(e.what()), CORTE_CONTA, {t.cfg.csec, token, senha});
        // A certificate's failure is reported as the certificate's.
        if (t.cfg._ctx) relatar_conta(cli, t.conta, "emitir", motivo, dry);
        common::say(fmt::format("{} empresa {} conta {} ({}) FALHOU: {} — pulando p/ proxima conta",
                                tag, t.conta.empresa, t.conta.conta, ad->nome, motivo));
        return false;
    }
    relatar_conta(cli, t.conta, "emitir", std::nullopt, dry);
    const auto meus = tomar(tag, t, tomados);
    if (!dry && !meus.empty()) avisar_prazo(tag, t, *ad);
    if (dry) {
        for (const BoletoPendente* b : meus) {
            if (common::parada_pedida()) break;
            common::say(
                fmt::format("   [dry] emitiria {} emp={} BOL_ID={} doc={} valor={} venc={} "
                            "conta_atual={}->{}",
                            ad->nome, t.conta.empresa, b->id, _repr(b->documento),
                            common::decimal_text(b->valor, 2), common::iso(b->vencimento),
                            b->conta_atual, t.conta.conta));
        }
        return true;
    }
    // A batch goes out together, and is written back before the next goes: no ERP connection
    // is open during a bank request.
    const auto lote = static_cast<size_t>(config::ajuste_inteiro("EM_VOO"));
    const auto conexoes = static_cast<size_t>(config::ajuste_inteiro("CONEXOES_ERP"));
    Equipe equipe(std::max(lote, conexoes) - 1);  // this thread is one more
    for (size_t i = 0; i < meus.size(); i += lote) {
        if (common::parada_pedida()) break;  // the rest at the next start
        const std::span<const BoletoPendente* const> parte(meus.data() + i,
                                                           std::min(lote, meus.size() - i));
        const auto pedidos = em_voo(equipe, *ad, t, token, parte);
        gravar_lote(equipe, cli, t, *ad, parte, pedidos, token, senha, conexoes);
    }
    return true;
}

}  // namespace

std::string texto_json(const Json& v) {
    return v.is_string() ? v.get<std::string>() : v.dump();
}

std::string texto_cliente(const Cliente& cli, const char* chave) {
    const auto it = cli.find(chave);
    return it == cli.end() || it->is_null() ? "" : texto_json(*it);
}

std::vector<std::string> bancos_do_cliente(const Cliente& cli) {
    const Json b = cli.value("bancos", Json());
    if (b.is_null() || (b.is_array() && b.empty())) return {BANCO_C6};
    if (!b.is_array()) {
        throw std::runtime_error(
            fmt::format("bancos deve ser uma lista de codigos de banco, nao {}", b.dump()));
    }
    std::vector<std::string> out;
    for (const auto& e : b) {
        if (e.is_null()) continue;
        std::string s = texto_json(e);
        if (!s.empty()) out.push_back(std::move(s));
    }
    return out;
}

std::vector<ContaBoleto> contas_boleto(erp::Connection& con,
                                       const std::vector<std::string>& bancos) {
    std::vector<Value> params;
    for (const auto& b : bancos) {
        if (!b.empty()) params.emplace_back(b);
    }
    if (params.empty()) return {};
    std::string marcas = "?";
    for (size_t i = 1; i < params.size(); ++i) marcas += ", ?";
    const auto rows =
        con.query(fmt::format("SELECT CBC_EMPRESA, CBC_CONTA, CBC_BANCO FROM TB_CONTA_BANCARIA "
                              "WHERE CBC_BANCO IN ({}) AND CBC_EMITIR_BOLETO = 'S' "
                              "ORDER BY CBC_EMPRESA, CBC_CONTA",
                              marcas),
                  params);
    std::vector<ContaBoleto> out;
    for (const auto& r : rows)
        out.push_back({erp::integer(r[0]), erp::text(r[1]), erp::text(r[2])});
    return out;
}

std::optional<Corte> _parse_desde(const Json& valor) {
    if (valor.is_null()) return std::nullopt;
    const std::string s = common::strip(texto_json(valor));
    if (s.empty()) return std::nullopt;
    if (s.size() > 10) {
        if (auto t = data_hora(s)) return Corte{*t};
        return std::nullopt;
    }
    if (auto d = common::parse_iso_date(s)) return Corte{*d};
    return std::nullopt;
}

std::string corte_texto(const Corte& corte) {
    if (const auto* d = std::get_if<common::Date>(&corte)) return common::iso(*d);
    return common::format_time(std::get<common::DateTime>(corte), "%Y-%m-%d %H:%M:%S");
}

std::vector<BoletoPendente> pendentes(erp::Connection& con, std::int64_t empresa,
                                      const std::string& conta, const std::string& banco,
                                      const Json& especies, const std::optional<Corte>& corte) {
    std::vector<Value> params{empresa};
    std::string sql =
        "SELECT B.BOL_ID, B.BOL_DOCUMENTO, B.BOL_VALOR_DOCUMENTO, B.BOL_DT_VENCIMENTO, "
        "B.BOL_SACADO_NOME, B.BOL_SACADO_CNPJ_CPF, B.BOL_SACADO_ENDERECO, B.BOL_SACADO_NUMERO, "
        "B.BOL_SACADO_BAIRRO, B.BOL_SACADO_CIDADE, B.BOL_SACADO_UF, B.BOL_SACADO_CEP, "
        "B.BOL_EMAIL, B.BOL_CONTA, B.BOL_RECEBIMENTO FROM TB_BOLETO B "
        "WHERE B.BOL_EMPRESA = ? AND B.BOL_STATUS = 'A' "
        "AND (B.BOL_NOSSO_NUMERO IS NULL OR B.BOL_NOSSO_NUMERO = '') "
        "AND B.BOL_REMESSA IS NULL AND COALESCE(B.BOL_VALOR_DOCUMENTO, 0) > 0 ";
    if (corte) {
        // As a timestamp, so the time of a date-time cut-off counts against a DATE column too
        // (bound as is, Firebird would cut the cut-off to the column's DATE).
        sql += "AND CAST(B.BOL_DT_LANCAMENTO AS TIMESTAMP) >= ? ";
        params.emplace_back(momento(*corte));
    }
    // (a) its own account; (b) a payment kind of this bank, its own account existing;
    // (c) one of the client's extra payment kinds.
    sql +=
        "AND (B.BOL_CONTA = ? "
        "OR (EXISTS (SELECT 1 FROM TB_ESPECIE_MOEDA E JOIN TB_CONTA_BANCARIA C "
        "ON C.CBC_CONTA = E.ESP_CONTA AND (E.ESP_EMPRESA IS NULL OR C.CBC_EMPRESA = E.ESP_EMPRESA) "
        "WHERE E.ESP_ID = B.BOL_ESPECIE_MOEDA AND C.CBC_BANCO = ?) "
        "AND EXISTS (SELECT 1 FROM TB_CONTA_BANCARIA P "
        "WHERE P.CBC_EMPRESA = B.BOL_EMPRESA AND P.CBC_CONTA = B.BOL_CONTA))";
    params.emplace_back(conta);
    params.emplace_back(banco);
    const auto extras = especies_extras(especies);
    if (!extras.empty()) {
        sql += fmt::format(" OR B.BOL_ESPECIE_MOEDA IN ({})", fmt::join(extras, ","));
    }
    sql += ")";

    std::vector<BoletoPendente> out;
    for (const auto& r : con.query(sql, params)) {
        BoletoPendente b;
        b.id = erp::integer(r[0]);
        b.documento = erp::text(r[1]);
        b.valor = erp::decimal(r[2]).value_or(Decimal(0));  // NUMERIC(15,0) arrives as integer
        if (const auto* d = std::get_if<common::Date>(&r[3])) b.vencimento = *d;
        if (const auto* t = std::get_if<common::DateTime>(&r[3])) b.vencimento = t->date;
        b.sacado_nome = erp::text(r[4]);
        b.sacado_doc = erp::text(r[5]);
        b.sacado_end = erp::text(r[6]);
        b.sacado_num = erp::text(r[7]);
        b.sacado_bairro = erp::text(r[8]);
        b.sacado_cidade = erp::text(r[9]);
        b.sacado_uf = erp::text(r[10]);
        b.sacado_cep = erp::text(r[11]);
        b.sacado_email = erp::text(r[12]);
        b.conta_atual = erp::text(r[13]);
        if (!erp::is_null(r[14])) b.recebimento = erp::integer(r[14]);
        out.push_back(std::move(b));
    }
    return out;
}

std::string _pixkey_conta(erp::Connection& con, std::int64_t empresa, const std::string& conta) {
    try {
        const auto rows = con.query(
            "SELECT BOLC_KEY_USER FROM TB_BOLETO_CONF WHERE BOLC_EMPRESA = ? AND BOLC_CONTA = ?",
            {empresa, conta});
        return rows.empty() ? "" : erp::text(rows[0][0]);
    } catch (const std::exception&) {
        return "";  // an ERP without the column has no key to give
    }
}

void _gravar_emissao(erp::Connection& con, std::int64_t empresa, const std::string& conta,
                     std::int64_t bol_id, const std::string& nosso, const std::string& linha,
                     const std::string& pix, const std::string& carteira,
                     const std::string& correspondente) {
    // One block, so the write-back is a single exchange with the server: the boleto's update,
    // its count, and the receivable only when exactly that boleto changed.
    std::vector<Value> params{nosso, linha, pix, conta, carteira};
    std::string entradas =
        "NOSSO TYPE OF COLUMN TB_BOLETO.BOL_NOSSO_NUMERO = ?, "
        "LINHA TYPE OF COLUMN TB_BOLETO.BOL_LINHA_DIGITAVEL = ?, "
        "PIX TYPE OF COLUMN TB_BOLETO.BOL_PIX_COPIA_COLA = ?, "
        "CONTA TYPE OF COLUMN TB_BOLETO.BOL_CONTA = ?, "
        "CARTEIRA TYPE OF COLUMN TB_BOLETO.BOL_CARTEIRA = ?, ";
    std::string campos =
        "BOL_NOSSO_NUMERO = :NOSSO, BOL_LINHA_DIGITAVEL = :LINHA, BOL_PIX_COPIA_COLA = :PIX, "
        "BOL_STATUS = 'E', BOL_CONTA = :CONTA, BOL_CARTEIRA = :CARTEIRA";
    if (!correspondente.empty()) {
        entradas += "CORRESP TYPE OF COLUMN TB_BOLETO.BOL_NOSSO_NUMERO_CORRESPONDENTE = ?, ";
        campos += ", BOL_NOSSO_NUMERO_CORRESPONDENTE = :CORRESP";
        params.emplace_back(correspondente);
    }
    entradas +=
        "EMPRESA TYPE OF COLUMN TB_BOLETO.BOL_EMPRESA = ?, "
        "ID TYPE OF COLUMN TB_BOLETO.BOL_ID = ?";
    params.emplace_back(empresa);
    params.emplace_back(bol_id);
    std::string recebimento;
    if (const auto numero = cabe_em_int32(nosso)) {
        entradas += ", NUMERO TYPE OF COLUMN TB_RECEBIMENTO.REC_NOSSO_NUMERO = ?";
        recebimento =
            "IF (N = 1) THEN UPDATE TB_RECEBIMENTO SET REC_NOSSO_NUMERO = :NUMERO "
            "WHERE REC_EMPRESA = :EMPRESA AND REC_ID = (SELECT BOL_RECEBIMENTO FROM TB_BOLETO "
            "WHERE BOL_EMPRESA = :EMPRESA AND BOL_ID = :ID); ";
        params.emplace_back(*numero);
    }
    // Only a boleto still open and unissued: a second writer gets 0 rows and stops.
    const std::string sql = fmt::format(
        "EXECUTE BLOCK ({}) RETURNS (N INTEGER) AS BEGIN "
        "UPDATE TB_BOLETO SET {} WHERE BOL_EMPRESA = :EMPRESA AND BOL_ID = :ID AND "
        "BOL_STATUS = 'A' AND (BOL_NOSSO_NUMERO IS NULL OR BOL_NOSSO_NUMERO = ''); "
        "N = ROW_COUNT; {}SUSPEND; END",
        entradas, campos, recebimento);
    const auto n = erp::integer(con.execute_immediate(sql, params, 1).at(0));
    if (n != 1) {
        con.rollback();
        throw WriteBackError(fmt::format(
            "EMITIDO no banco (nosso={}) mas UPDATE TB_BOLETO emp={} BOL_ID={} afetou {} "
            "linha(s) — ABORTANDO p/ nao duplicar. Gravar o nosso numero MANUALMENTE nesse "
            "boleto antes de rodar de novo.",
            nosso, empresa, bol_id, n));
    }
    con.commit();
}

void cmd_emitir(const Cliente& cli, bool dry) {
    const std::string tag = fmt::format("[EMITIR][{}]", texto_cliente(cli, "nome"));
    std::optional<platform::FileLock> trava;
    const auto corte = _parse_desde(cli.value("emitir_desde", Json()));
    std::vector<Trabalho> trabalho;
    try {
        auto con = erp::db(cli);  // the lock's and the collection's; closed on every way out
        if (!dry && !travar_identidade(identidade_base(con), tag, trava)) return;
        if (corte) {
            common::say(fmt::format("{} corte emitir_desde={} (ignora o backlog anterior)", tag,
                                    corte_texto(*corte)));
        }
        trabalho = coletar(con, cli, tag, corte);
        con.close();
    } catch (const std::exception& e) {
        relancar_sem_senha(cli, e);
    }
    Tomados tomados;
    for (auto& t : trabalho) {
        if (common::parada_pedida()) break;
        emitir_conta(cli, tag, t, dry, tomados);
    }
}

}  // namespace tervane::billing
