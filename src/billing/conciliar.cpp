#include "billing/conciliar.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "billing/conta.h"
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
using erp::Value;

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

std::vector<Conta> contas_configuradas(const Cliente& cli) {
    std::vector<Conta> out;
    auto con = erp::db(cli);  // closed on every way out
    for (auto& c : contas_boleto(con, bancos_do_cliente(cli))) {
        auto cfg = config_conta(con, c.empresa, c.conta, c.banco);
        if (cfg && !cfg->cid.empty()) out.push_back({c, std::move(*cfg)});
    }
    con.close();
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

// Another writer took the id between our read and our insert.
bool colisao(const std::exception& e) {
    const std::string_view m = e.what();
    return m.find("PRIMARY or UNIQUE KEY") != std::string_view::npos ||
           m.find("duplicate value") != std::string_view::npos;
}

std::int64_t maior_bolr_id(erp::Connection& con, std::int64_t empresa) {
    const auto rows =
        con.query("SELECT MAX(BOLR_ID) FROM TB_BOLETO_RETORNO WHERE BOLR_EMPRESA = ?", {empresa});
    return rows.empty() ? 0 : erp::integer(rows[0][0]);
}

void inserir_retorno(erp::Connection& con, std::int64_t empresa, std::vector<Value> valores) {
    // valores: every column after BOLR_ID and BOLR_EMPRESA that is not a fixed code.
    std::int64_t id = maior_bolr_id(con, empresa) + 1;
    for (int tentativa = 1;; ++tentativa) {
        std::vector<Value> params{id, empresa};
        params.insert(params.end(), valores.begin(), valores.end());
        try {
            con.execute(
                "INSERT INTO TB_BOLETO_RETORNO (BOLR_ID, BOLR_EMPRESA, BOLR_SITUACAO, "
                "BOLR_STATUS_BOLETO, BOLR_NOSSO_NUMERO, BOLR_NUMERO_DOCUMENTO, "
                "BOLR_VALOR_DOCUMENTO, BOLR_VALOR_RECEBIDO, BOLR_VALOR_MORA_JUROS, "
                "BOLR_DT_VENCIMENTO, BOLR_DT_BAIXA, BOLR_DT_OCORRENCIA, BOLR_DT_PROCESSAMENTO, "
                "BOLR_CARTEIRA, BOLR_ID_RECEBIMENTO, BOLR_OCORRENCIA_BANCO, "
                "BOLR_NOME_ARQUIVO_RETORNO) "
                "VALUES (?, ?, 'LIQUIDADO', 'BX', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'BO', 'Api C6')",
                params);
            return;
        } catch (const std::exception& e) {
            if (!colisao(e) || tentativa == TENTATIVAS_BOLR_ID) throw;
            // A snapshot may not show the other writer's row; never offer the same id twice.
            id = std::max(id + 1, maior_bolr_id(con, empresa) + 1);
        }
    }
}

void conciliar_conta(const Cliente& cli, const std::string& tag, Conta& c, bool dry, int dias) {
    const BankAdapter* ad = adapter(c.conta.banco);
    if (!ad) return;
    std::string token;
    try {
        c.cfg._ctx = c6_ctx(c.cfg);
        token = token_da_conta(c.cfg, *ad);
        const auto pagos = ad->consultar(c.cfg, token, dias);
        common::say(fmt::format("{} empresa {} conta {} ({}): retornou {} pago(s)", tag,
                                c.conta.empresa, c.conta.conta, ad->nome, pagos.size()));
        std::vector<std::pair<const Pago*, Chave>> nossos;
        for (const auto& p : pagos) {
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
        for (const auto& [p, chave] : nossos) {
            if (common::parada_pedida()) break;  // the rest at the next start
            if (baixados.count(chave)) continue;
            const auto linha =
                _baixar_pago(cli, chave.first, c.conta.conta, chave.second, *p, c.cfg, dry);
            if (linha) common::say(*linha);
        }
    } catch (const WriteBackError&) {
        throw;
    } catch (const std::exception& e) {
        common::say(fmt::format("{} empresa {} conta {} ({}) FALHOU: {} — pulando p/ proxima conta",
                                tag, c.conta.empresa, c.conta.conta, ad->nome,
                                erro_curto(uma_linha(e.what()), CORTE_CONTA,
                                           {c.cfg.csec, token, texto_cliente(cli, "password")})));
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
    const auto n = con.execute(
        "UPDATE TB_BOLETO SET BOL_STATUS = 'B', BOL_DT_BAIXA = ? WHERE BOL_EMPRESA = ? AND "
        "BOL_ID = ? AND BOL_STATUS <> 'B'",  // a second writer gets 0 rows and stops
        {dt, emp, id});
    if (n != 1) {
        con.rollback();
        throw WriteBackError(fmt::format(
            "baixa: UPDATE TB_BOLETO emp={} BOL_ID={} afetou {} linha(s) — ABORTANDO", emp, id, n));
    }
    con.execute(
        "UPDATE TB_RECEBIMENTO SET REC_STATUS = 'BX', REC_ABERTO = 'N', REC_MOVIMENTAR = 'BL', "
        "REC_JUROS = ?, REC_VALOR_MULTA = ?, REC_ULTIMA_ALTERACAO = ? WHERE REC_EMPRESA = ? "
        "AND REC_ID = ?",
        {juros.valor, multa.valor, _agora(), emp, b[4]});
    inserir_retorno(con, emp,
                    {b[8], b[2], devido, pago_valor, Decimal(juros.valor + multa.valor), b[6], dt,
                     dt, _agora(), b[5], b[4]});
    con.commit();
    con.close();
    return fmt::format("   [ok] BAIXA BOL_ID={} pago={} juros={} multa={}", id,
                       valor_texto(pago_valor), quantia_texto(juros), quantia_texto(multa));
}

void cmd_conciliar(const Cliente& cli, bool dry, int dias) {
    const std::string tag = fmt::format("[CONCILIAR][{}]", texto_cliente(cli, "nome"));
    std::optional<platform::FileLock> trava;
    if (!dry && !travar_para(cli, tag, trava)) return;
    std::vector<Conta> contas;
    try {
        contas = contas_configuradas(cli);
    } catch (const std::exception& e) {
        throw std::runtime_error(sem_segredos(e.what(), {texto_cliente(cli, "password")}));
    }
    const int janela = std::clamp(dias, 0, MAX_DIAS);
    if (janela != dias) {
        common::say(fmt::format("{} dias={} fora de 0 a {}; usada a janela de {} dia(s)", tag, dias,
                                MAX_DIAS, janela));
    }
    for (auto& c : contas) {
        if (common::parada_pedida()) break;
        conciliar_conta(cli, tag, c, dry, janela);
    }
}

}  // namespace tervane::billing
