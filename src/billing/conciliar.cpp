#include "billing/conciliar.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "billing/conciliacoes.h"
#include "billing/conta.h"
#include "billing/fatos_conta.h"
#include "billing/janelas.h"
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

using common::Decimal;
namespace fs = std::filesystem;

// Ids per status query; Firebird takes at most 1500 items in one IN list.
constexpr size_t LOTE_IDS = 500;
// Tries of one bank-return row against other writers taking the same BOLR_ID.
constexpr int TENTATIVAS_BOLR_ID = 20;

using Chave = std::pair<std::int64_t, std::int64_t>;  // company, BOL_ID

struct Conta {
    ContaBoleto conta;
    ContaCfg cfg;
};

// The paid amount as reported, with as many decimals as it has, two at least.
std::string valor_texto(const Decimal& v) {
    return common::centavos(v) == v ? common::decimal_text(v, 2) : common::decimal_text(v);
}

std::vector<Conta> contas_configuradas(erp::Connection& con, const Cliente& cli) {
    std::vector<Conta> out;
    for (auto& c : contas_boleto(con, bancos_do_cliente(cli))) {
        auto cfg = config_conta(con, c.empresa, c.conta, c.banco);
        if (cfg && !cfg->cid.empty()) out.push_back({c, std::move(*cfg)});
    }
    return out;
}

// The referenced boletos of this account that are settled already, read over one connection,
// so that a long paid list costs one connection per new settlement only.
std::set<Chave> ja_baixados(const Cliente& cli, const std::string& conta,
                            const std::vector<Chave>& refs) {
    std::map<std::int64_t, std::vector<std::int64_t>> por_empresa;
    for (const auto& [emp, bol] : refs) por_empresa[emp].push_back(bol);
    std::set<Chave> out;
    if (refs.empty()) return out;
    auto con = erp::db(cli);
    for (auto& [emp, ids] : por_empresa) {
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        for (size_t i = 0; i < ids.size(); i += LOTE_IDS) {
            const size_t fim = std::min(ids.size(), i + LOTE_IDS);
            const std::vector<std::int64_t> lote(ids.begin() + static_cast<long>(i),
                                                 ids.begin() + static_cast<long>(fim));
            const auto rows =
                con.query(fmt::format("SELECT BOL_ID FROM TB_BOLETO WHERE BOL_EMPRESA = ? AND "
                                      "BOL_CONTA = ? AND BOL_STATUS = 'B' AND BOL_ID IN ({})",
                                      fmt::join(lote, ",")),
                          {emp, conta});
            for (const auto& r : rows) out.insert({emp, erp::integer(r[0])});
        }
    }
    con.close();
    return out;
}

// The three writes of a settlement in one block, one exchange with the server: the boleto
// with its count and, only when exactly that boleto changed, its receivable and its bank-return
// row. The row's id is one more than the company's largest; another writer taking it between
// the read and the insert (the ERP's own return processing) makes the block read it again, and
// never offer the same id twice, for TENTATIVAS_BOLR_ID tries.
const std::string& bloco_baixa() {
    static const std::string sql = fmt::format(
        "EXECUTE BLOCK (DT TYPE OF COLUMN TB_BOLETO.BOL_DT_BAIXA = ?, "
        "EMP TYPE OF COLUMN TB_BOLETO.BOL_EMPRESA = ?, ID TYPE OF COLUMN TB_BOLETO.BOL_ID = ?, "
        "JUROS TYPE OF COLUMN TB_RECEBIMENTO.REC_JUROS = ?, "
        "MULTA TYPE OF COLUMN TB_RECEBIMENTO.REC_VALOR_MULTA = ?, "
        "AGORA TYPE OF COLUMN TB_RECEBIMENTO.REC_ULTIMA_ALTERACAO = ?, "
        "REC TYPE OF COLUMN TB_RECEBIMENTO.REC_ID = ?, "
        "NOSSO TYPE OF COLUMN TB_BOLETO_RETORNO.BOLR_NOSSO_NUMERO = ?, "
        "DOC TYPE OF COLUMN TB_BOLETO_RETORNO.BOLR_NUMERO_DOCUMENTO = ?, "
        "DEVIDO TYPE OF COLUMN TB_BOLETO_RETORNO.BOLR_VALOR_DOCUMENTO = ?, "
        "PAGO TYPE OF COLUMN TB_BOLETO_RETORNO.BOLR_VALOR_RECEBIDO = ?, "
        "MORA TYPE OF COLUMN TB_BOLETO_RETORNO.BOLR_VALOR_MORA_JUROS = ?, "
        "VENC TYPE OF COLUMN TB_BOLETO_RETORNO.BOLR_DT_VENCIMENTO = ?, "
        "CARTEIRA TYPE OF COLUMN TB_BOLETO_RETORNO.BOLR_CARTEIRA = ?) "
        "RETURNS (N INTEGER) AS "
        "DECLARE BOLR TYPE OF COLUMN TB_BOLETO_RETORNO.BOLR_ID; "
        "DECLARE TENTATIVA INTEGER = 1; "
        "BEGIN "
        // A second writer gets 0 rows and stops.
        "UPDATE TB_BOLETO SET BOL_STATUS = 'B', BOL_DT_BAIXA = :DT WHERE BOL_EMPRESA = :EMP "
        "AND BOL_ID = :ID AND BOL_STATUS <> 'B'; "
        "N = ROW_COUNT; "
        "IF (N = 1) THEN BEGIN "
        "UPDATE TB_RECEBIMENTO SET REC_STATUS = 'BX', REC_ABERTO = 'N', REC_MOVIMENTAR = 'BL', "
        "REC_JUROS = :JUROS, REC_VALOR_MULTA = :MULTA, REC_ULTIMA_ALTERACAO = :AGORA "
        "WHERE REC_EMPRESA = :EMP AND REC_ID = :REC; "
        "BOLR = COALESCE((SELECT MAX(BOLR_ID) FROM TB_BOLETO_RETORNO WHERE BOLR_EMPRESA = :EMP), "
        "0) + 1; "
        // TENTATIVA is 0 once the row is in.
        "WHILE (TENTATIVA > 0) DO BEGIN "
        "INSERT INTO TB_BOLETO_RETORNO (BOLR_ID, BOLR_EMPRESA, BOLR_SITUACAO, "
        "BOLR_STATUS_BOLETO, BOLR_NOSSO_NUMERO, BOLR_NUMERO_DOCUMENTO, BOLR_VALOR_DOCUMENTO, "
        "BOLR_VALOR_RECEBIDO, BOLR_VALOR_MORA_JUROS, BOLR_DT_VENCIMENTO, BOLR_DT_BAIXA, "
        "BOLR_DT_OCORRENCIA, BOLR_DT_PROCESSAMENTO, BOLR_CARTEIRA, BOLR_ID_RECEBIMENTO, "
        "BOLR_OCORRENCIA_BANCO, BOLR_NOME_ARQUIVO_RETORNO) "
        "VALUES (:BOLR, :EMP, 'LIQUIDADO', 'BX', :NOSSO, :DOC, :DEVIDO, :PAGO, :MORA, :VENC, "
        ":DT, :DT, :AGORA, :CARTEIRA, :REC, 'BO', 'Api C6'); "
        "TENTATIVA = 0; "
        "WHEN GDSCODE unique_key_violation, GDSCODE no_dup DO BEGIN "
        "IF (TENTATIVA = {}) THEN EXCEPTION; "
        "TENTATIVA = TENTATIVA + 1; "
        // A snapshot may not show the other writer's row.
        "BOLR = MAXVALUE(BOLR + 1, COALESCE((SELECT MAX(BOLR_ID) FROM TB_BOLETO_RETORNO "
        "WHERE BOLR_EMPRESA = :EMP), 0) + 1); "
        "END END END "
        "SUSPEND; "
        "END",
        TENTATIVAS_BOLR_ID);
    return sql;
}

// Where the accounts' queries start from: the run's day and settings and the stored dates.
struct Retomada {
    Date hoje;
    int dias = 0, limite = 0;
    std::string base;  // identidade_base
    Json datas;        // ler_conciliacoes
    fs::path arquivo;
};

// The paid lists of every query of the account, oldest first, and whether all were whole.
Pagos consultar_todas(const BankAdapter& ad, const ContaCfg& cfg, const std::string& token,
                      const Alcance& a) {
    Pagos todos;
    for (const Periodo& p : a.consultas) {
        if (common::parada_pedida()) {
            todos.completa = false;
            break;
        }
        Pagos um = ad.consultar(cfg, token, p);
        todos.completa = todos.completa && um.completa;
        std::move(um.lista.begin(), um.lista.end(), std::back_inserter(todos.lista));
    }
    return todos;
}

void conciliar_conta(const Cliente& cli, const std::string& tag, Conta& c, bool dry,
                     const Retomada& r) {
    const BankAdapter* ad = adapter(c.conta.banco);
    if (!ad) return;
    const std::string nome =
        fmt::format("{} empresa {} conta {} ({})", tag, c.conta.empresa, c.conta.conta, ad->nome);
    const ContaConciliada chave{r.base, c.conta.empresa, c.conta.conta};
    const auto concluida = concluida_em(r.datas, chave);
    const Alcance a = alcance_conciliacao(r.hoje, r.dias, concluida, r.limite);
    if (a.ampliado && concluida) {
        common::say(fmt::format("{}: ultima conciliacao completa em {}; consultando desde {}", nome,
                                common::iso(*concluida), common::iso(a.inicio)));
    }
    if (a.fora) {
        common::say(fmt::format(
            "{}: pagos de {} a {} nao consultados (mais de {} dia(s) atras; dias_max em "
            "agent.json)",
            nome, common::iso(a.fora->de), common::iso(a.fora->ate), r.limite));
    }
    std::string token;
    bool completa = false;
    try {
        c.cfg._ctx = ctx_relatado(cli, c.conta, c.cfg, dry);
        token = token_da_conta(c.cfg, *ad);
        const Pagos pagos = consultar_todas(*ad, c.cfg, token, a);
        completa = pagos.completa;
        common::say(fmt::format("{}: retornou {} pago(s)", nome, pagos.lista.size()));
        std::vector<std::pair<const Pago*, Chave>> nossos;
        for (const auto& p : pagos.lista) {
            const auto ref = parse_ext_ref(p.ext.value_or(""));
            // A number beyond the ERP's INTEGER columns names no boleto of ours.
            if (ref && ref->first <= INT32_MAX && ref->second <= INT32_MAX) {
                nossos.push_back({&p,
                                  {static_cast<std::int64_t>(ref->first),
                                   static_cast<std::int64_t>(ref->second)}});
            }
        }
        std::vector<Chave> chaves;
        for (const auto& n : nossos) chaves.push_back(n.second);
        const auto baixados = ja_baixados(cli, c.conta.conta, chaves);
        for (const auto& [p, ref] : nossos) {
            if (common::parada_pedida()) {  // the rest at the next start
                completa = false;
                break;
            }
            if (baixados.count(ref)) continue;
            const auto linha =
                _baixar_pago(cli, ref.first, c.conta.conta, ref.second, *p, c.cfg, dry);
            if (linha) common::say(*linha);
        }
        relatar_conta(cli, c.conta, "conciliar", std::nullopt, dry);
    } catch (const WriteBackError&) {
        throw;
    } catch (const std::exception& e) {
        const std::string motivo = erro_curto(uma_linha(e.what()), CORTE_CONTA,
                                              {c.cfg.csec, token, texto_cliente(cli, "password")});
        // A certificate's failure is reported as the certificate's.
        if (c.cfg._ctx) relatar_conta(cli, c.conta, "conciliar", motivo, dry);
        common::say(fmt::format("{} FALHOU: {} — pulando p/ proxima conta", nome, motivo));
        return;  // the next run asks again from the same day
    }
    if (dry || !completa) return;
    try {
        gravar_conciliacao(r.arquivo, chave, r.hoje, common::add_days(r.hoje, -2 * r.limite));
    } catch (const std::exception& e) {
        // The next run asks from the earlier day: nothing is missed, some is asked twice.
        common::say(fmt::format("{}: data da conciliacao nao gravada: {}", nome,
                                common::prefix(uma_linha(e.what()), CORTE_CONTA)));
    }
}

}  // namespace

common::Date _hoje() {
    return common::local_today();
}

common::DateTime _agora() {
    return common::local_now();
}

common::Date _to_date(const std::optional<std::string>& dt) {
    if (dt && dt->size() >= 10) {
        if (const auto d = common::parse_iso_date(std::string_view(*dt).substr(0, 10))) return *d;
    }
    return _hoje();
}

std::optional<std::string> _baixar_pago(const Cliente& cli, std::int64_t empresa,
                                        const std::string& conta, std::int64_t bol_id,
                                        const Pago& pago, const ContaCfg& cfg, bool dry) {
    auto con = erp::db(cli);  // closed on every way out, uncommitted work rolled back
    const auto rows = con.query(
        "SELECT BOL_ID, BOL_EMPRESA, BOL_DOCUMENTO, BOL_VALOR_DOCUMENTO, BOL_RECEBIMENTO, "
        "BOL_CARTEIRA, BOL_DT_VENCIMENTO, BOL_STATUS, BOL_NOSSO_NUMERO FROM TB_BOLETO "
        "WHERE BOL_EMPRESA = ? AND BOL_ID = ? AND BOL_CONTA = ?",
        {empresa, bol_id, conta});
    if (rows.empty()) {
        return fmt::format("   [!] pago ext={} (emp {} bol {}) sem boleto nesta conta",
                           pago.ext.value_or(""), empresa, bol_id);
    }
    const auto& b = rows[0];
    if (common::rstrip(erp::text(b[7])) == "B") return std::nullopt;

    const std::int64_t id = erp::integer(b[0]), emp = erp::integer(b[1]);
    const Decimal devido = erp::decimal(b[3]).value_or(Decimal(0));
    Decimal pago_valor = devido;
    if (!pago.valor_pago.is_null()) {
        // One bad amount skips its payment only; the account's others are still settled.
        std::optional<Decimal> v;
        try {
            v = common::decimal_from_json(pago.valor_pago);
        } catch (const std::exception&) {
            v.reset();
        }
        if (!v) {
            return fmt::format(
                "   [!] pago ext={} (emp {} bol {}) com valor pago ilegivel {} — "
                "nao baixado",
                pago.ext.value_or(""), empresa, bol_id, common::prefix(pago.valor_pago.dump(), 60));
        }
        if (common::centavos(*v) <= 0) {
            return fmt::format(
                "   [!] pago ext={} (emp {} bol {}) com valor pago {} nao positivo "
                "— nao baixado",
                pago.ext.value_or(""), empresa, bol_id,
                common::prefix(texto_json(pago.valor_pago), 60));
        }
        pago_valor = *v;
    }
    const common::Date dt = _to_date(pago.dt_pagto);
    const auto [juros, multa] = split_juros_multa(devido, pago_valor, cfg);
    if (dry) {
        return fmt::format("   [dry] baixaria emp={} BOL_ID={} pago={} dt={} (juros={} multa={})",
                           emp, id, valor_texto(pago_valor), common::iso(dt), quantia_texto(juros),
                           quantia_texto(multa));
    }
    const common::DateTime agora = _agora();
    const auto n =
        erp::integer(con.query(bloco_baixa(),
                               {dt, emp, id, juros.valor, multa.valor, agora, b[4], b[8], b[2],
                                devido, pago_valor, Decimal(juros.valor + multa.valor), b[6], b[5]})
                         .at(0)
                         .at(0));
    if (n != 1) {
        con.rollback();
        throw WriteBackError(fmt::format(
            "baixa: UPDATE TB_BOLETO emp={} BOL_ID={} afetou {} linha(s) — ABORTANDO", emp, id, n));
    }
    con.commit();
    con.close();
    relatar_baixa(cli, emp, id, pago_valor, multa.valor, juros.valor);
    return fmt::format("   [ok] BAIXA BOL_ID={} pago={} juros={} multa={}", id,
                       valor_texto(pago_valor), quantia_texto(juros), quantia_texto(multa));
}

void cmd_conciliar(const Cliente& cli, bool dry, int dias, int dias_max) {
    const std::string tag = fmt::format("[CONCILIAR][{}]", texto_cliente(cli, "nome"));
    std::optional<platform::FileLock> trava;
    std::vector<Conta> contas;
    Retomada r;
    try {
        auto con = erp::db(cli);  // the lock's and the accounts'; closed on every way out
        r.base = identidade_base(con);
        if (!dry && !travar_identidade(r.base, tag, trava)) return;
        contas = contas_configuradas(con, cli);
        con.close();
    } catch (const std::exception& e) {
        relancar_sem_senha(cli, e);
    }
    r.hoje = _hoje();
    r.limite = std::clamp(dias_max, 0, static_cast<int>(config::FAIXA_DIAS.max));
    r.dias = std::clamp(dias, 0, r.limite);
    if (r.dias != dias) {
        common::say(fmt::format(
            "{} dias={} fora de 0 a {} (dias_max em agent.json); usada a janela de {} dia(s)", tag,
            dias, r.limite, r.dias));
    }
    r.arquivo = arquivo_conciliacoes();
    try {
        r.datas = ler_conciliacoes(r.arquivo);
    } catch (const std::exception& e) {
        r.datas = Json::array();
        common::say(fmt::format("{} {}; cada conta consulta so os ultimos {} dia(s)", tag,
                                common::prefix(uma_linha(e.what()), CORTE_CONTA), r.dias));
    }
    for (auto& c : contas) {
        if (common::parada_pedida()) break;
        conciliar_conta(cli, tag, c, dry, r);
    }
}

}  // namespace tervane::billing
