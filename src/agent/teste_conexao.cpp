#include "agent/teste_conexao.h"

#include <fmt/format.h>

#include "agent/ciclo.h"
#include "agent/log.h"
#include "billing/conta.h"
#include "billing/emitir.h"
#include "erp/db.h"

namespace tervane::agent {
namespace {

std::string banco(const std::string& codigo) {
    if (codigo == "336") return "C6";
    if (codigo == "077") return "Inter";
    return codigo;
}

}  // namespace

TesteConexao _testar_conexao(const config::Cliente& cli, const std::filesystem::path& fbclient) {
    try {
        erp::Connection con = erp::connect(erp::conexao_cliente(cli), fbclient);
        const auto empresas =
            erp::integer(con.query("SELECT COUNT(*) FROM TB_EMPRESA").at(0).at(0));
        std::vector<std::string> contas;
        for (const auto& c : billing::contas_boleto(con, billing::bancos_do_cliente(cli))) {
            const auto cfg = billing::config_conta(con, c.empresa, c.conta, c.banco);
            // The cycles pass over an account without API credentials.
            const bool pronta = cfg && !cfg->cid.empty();
            contas.push_back(fmt::format("{} ({}{})", c.conta, banco(c.banco),
                                         pronta ? "" : ", sem credenciais da API"));
        }
        con.close();
        const std::string qtas = fmt::format("{} empresa{}", empresas, empresas == 1 ? "" : "s");
        if (contas.empty()) {
            return {true, fmt::format("Conexão ok: {}, mas nenhuma conta emite boletos "
                                      "(CBC_EMITIR_BOLETO = 'S') nos bancos do cliente.",
                                      qtas)};
        }
        return {true, fmt::format("Conexão ok: {}, conta{} {}.", qtas,
                                  contas.size() == 1 ? "" : "s", fmt::join(contas, ", "))};
    } catch (const std::exception& e) {
        log_info(std::string("[ERRO] teste de conexão: ") + e.what());
        return {false, "Falha na conexão com o ERP: " + _erro_curto(e)};
    }
}

}  // namespace tervane::agent
