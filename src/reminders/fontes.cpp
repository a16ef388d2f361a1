#include "reminders/fontes.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "common/unicode.h"

namespace tervane::reminders {
namespace {

// Moved out of the row, not copied: the PIX codes and lines are long.
std::string tomar_texto(erp::Value& v) {
    if (auto* s = std::get_if<std::string>(&v)) return std::move(*s);
    return erp::text(v);
}

std::optional<std::string> texto_ou_nulo(erp::Value& v) {
    if (erp::is_null(v)) return std::nullopt;
    return tomar_texto(v);
}

std::optional<std::int64_t> inteiro_ou_nulo(const erp::Value& v) {
    if (erp::is_null(v)) return std::nullopt;
    return erp::integer(v);
}

std::optional<std::variant<common::Date, common::DateTime>> lancamento(const erp::Value& v) {
    if (const auto* d = std::get_if<common::Date>(&v)) return *d;
    if (const auto* t = std::get_if<common::DateTime>(&v)) return *t;
    return std::nullopt;
}

}  // namespace

// Several TB_PESSOA rows may share one CNPJ/CPF: the one with the least PES_ID gives the
// boleto's contacts, so it keeps the same person every run. The rows come unsorted and are put
// in order here (due date, then BOL_ID, then BOL_EMPRESA): sorting a hundred thousand wide rows
// costs the server far more than sorting the compact records.
const char* const SQL_CANDIDATOS =
    "SELECT b.BOL_EMPRESA, b.BOL_ID, b.BOL_DOCUMENTO, b.BOL_SACADO_NOME, "
    "b.BOL_SACADO_CNPJ_CPF, b.BOL_VALOR_DOCUMENTO, b.BOL_DT_VENCIMENTO, "
    "b.BOL_PIX_COPIA_COLA, b.BOL_LINHA_DIGITAVEL, "
    "COALESCE(NULLIF(b.BOL_EMAIL, ''), p.PES_EMAIL), p.PES_CELULAR, p.PES_TELEFONE, "
    "b.BOL_DT_LANCAMENTO, p.PES_ID "
    "FROM TB_BOLETO b "
    "JOIN TB_CONTA_BANCARIA cb ON cb.CBC_EMPRESA = b.BOL_EMPRESA AND cb.CBC_CONTA = b.BOL_CONTA "
    "LEFT JOIN TB_PESSOA p ON p.PES_CNPJ_CPF = b.BOL_SACADO_CNPJ_CPF "
    "WHERE cb.CBC_BANCO IN ('336','077') AND b.BOL_STATUS = 'E' "
    "AND (COALESCE(b.BOL_PIX_COPIA_COLA,'') <> '' OR COALESCE(b.BOL_LINHA_DIGITAVEL,'') <> '')";

Candidatos candidatos(erp::Connection& cur) {
    Candidatos out;
    struct Visto {
        size_t at;                        // in `out`
        std::optional<std::int64_t> pes;  // the person row it was read with
    };
    using Chave = std::pair<std::int64_t, std::int64_t>;  // BOL_EMPRESA, BOL_ID
    struct Espalhar {
        size_t operator()(const Chave& k) const {
            return std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(k.first) *
                                                  0x9E3779B97F4A7C15u ^
                                              static_cast<std::uint64_t>(k.second));
        }
    };
    std::unordered_map<Chave, Visto, Espalhar> vistos;
    // Row by row: a hundred thousand boletos are never held twice, as rows and as records.
    cur.each(SQL_CANDIDATOS, {}, [&](erp::Row&& r) {
        // Without a due date there is no stage; the messages could not say when it falls due.
        const auto* venc = std::get_if<common::Date>(&r[6]);
        if (!venc) return;
        const auto pes = inteiro_ou_nulo(r[13]);
        auto [it, novo] = vistos.try_emplace(Chave{erp::integer(r[0]), erp::integer(r[1])},
                                             Visto{out.size(), pes});
        if (!novo && !(pes < it->second.pes)) return;  // a later person row of the boleto
        notify::Candidato c;
        c.emp = inteiro_ou_nulo(r[0]);
        c.bid = inteiro_ou_nulo(r[1]);
        c.doc = texto_ou_nulo(r[2]);
        c.nome = texto_ou_nulo(r[3]);
        c.doc_cli = texto_ou_nulo(r[4]);
        c.valor = erp::decimal(r[5]);
        c.venc = *venc;
        c.pix = tomar_texto(r[7]);
        c.linha = tomar_texto(r[8]);
        c.email = texto_ou_nulo(r[9]);
        c.cel = texto_ou_nulo(r[10]);
        c.tel = texto_ou_nulo(r[11]);
        c.lancamento = lancamento(r[12]);
        if (novo) {
            out.push_back(compactar(c));
        } else {
            it->second.pes = pes;
            out[it->second.at] = compactar(c);
        }
    });
    std::sort(out.begin(), out.end(), [](const CandidatoPlano& a, const CandidatoPlano& b) {
        return std::tie(a.venc, a.bid, a.emp) < std::tie(b.venc, b.bid, b.emp);
    });
    return out;
}

Candidatos fonte_arvedo(const Cliente& cli) {
    erp::Connection con = erp::db(cli);
    return candidatos(con);  // closed on the way out, and by the destructor when it fails
}

Candidatos fonte_erpvelmora(const Cliente&) {
    throw std::runtime_error(
        "fonte_erpvelmora: Fase 2 — API do ERP_VELMORA GET /cobrancas/abertas");
}

const std::map<std::string, Fonte, std::less<>> FONTES = {
    {"arvedo", fonte_arvedo},
    {"erpvelmora", fonte_erpvelmora},
};

Fonte _fonte(const Cliente& cli) {
    const auto lembretes =
        cli.is_object() ? cli.value("lembretes", common::Json()) : common::Json();
    const std::string chave = lembretes.is_object()
                                  ? common::lower(_texto(lembretes.value("fonte", common::Json())))
                                  : "";
    const auto it = FONTES.find(chave.empty() ? "arvedo" : chave);
    return it == FONTES.end() ? fonte_arvedo : it->second;
}

}  // namespace tervane::reminders
