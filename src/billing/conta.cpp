#include "billing/conta.h"

#include <fmt/format.h>

#include <stdexcept>

#include "agent/config/ajustes.h"
#include "common/unicode.h"

namespace tervane::billing {
std::string _amb(std::string_view valor) {
    if (valor.empty()) return "H";
    return common::upper(common::prefix(valor, 1));
}

std::string _host(const std::string& banco, const std::string& amb) {
    const Json& hosts = config::hosts();
    const auto par = hosts.contains(banco) ? hosts.find(banco) : hosts.find(BANCO_C6);
    const std::string chave = amb == "P" ? "P" : "H";
    // Looked up, never indexed: a HOSTS entry written by hand may lack the key.
    const Json url = par != hosts.end() && par->is_object() ? par->value(chave, Json()) : Json();
    if (!url.is_string()) {
        throw std::runtime_error(
            fmt::format("HOSTS sem URL \"{}\" para o banco {} nos ajustes", chave, banco));
    }
    return url.get<std::string>();
}

std::optional<ContaCfg> config_conta(erp::Connection& con, std::int64_t empresa,
                                     const std::string& conta, const std::string& banco) {
    const auto rows = con.query(
        "SELECT BOLC_EMPRESA, BOLC_CARTEIRA, BOLC_AMBIENTE_WS, BOLC_CLIENT_ID, "
        "BOLC_CLIENT_SECRET, BOLC_CERT_FILE_INTER, BOLC_KEY_FILE_INTER, BOLC_JUROS_TIPO, "
        "BOLC_JUROS_VALOR, BOLC_JUROS_DIAS, BOLC_MULTA_TIPO, BOLC_MULTA_VALOR, BOLC_MULTA_DIAS, "
        "BOLC_SCOPE, BOLC_CEDENTE_CONVENIO, BOLC_VERSAO_WS FROM TB_BOLETO_CONF "
        "WHERE BOLC_EMPRESA = ? AND BOLC_CONTA = ?",
        {empresa, conta});
    if (rows.empty()) return std::nullopt;
    const erp::Row& r = rows.front();
    ContaCfg c;
    c.empresa = empresa;
    c.conta = conta;
    c.banco = banco;
    c.carteira = erp::text(r.at(1));
    c.amb = _amb(erp::text(r.at(2)));
    c.cid = erp::text(r.at(3));
    c.csec = erp::text(r.at(4));
    c.cert = erp::text(r.at(5));
    c.key = erp::text(r.at(6));
    c.jtipo = erp::text(r.at(7));
    c.jval = erp::decimal(r.at(8));
    c.jdias = erp::decimal(r.at(9));
    c.mtipo = erp::text(r.at(10));
    c.mval = erp::decimal(r.at(11));
    c.mdias = erp::decimal(r.at(12));
    c.scope = erp::text(r.at(13));
    c.convenio = erp::text(r.at(14));
    c.versao = erp::text(r.at(15));
    c.host = _host(c.banco, c.amb);
    return c;
}

}  // namespace tervane::billing
