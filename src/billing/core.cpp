#include "billing/core.h"

#include <fmt/format.h>

#include "billing/certificado.h"
#include "billing/conciliar.h"
#include "billing/emitir.h"
#include "billing/fatos_conta.h"
#include "common/output.h"

namespace tervane::billing {

bool rodar(const std::vector<config::Cliente>& clientes, const Passe& passe,
           const std::function<void(const std::exception&)>& falhou) {
    novo_ciclo_certificados();
    bool ok = true;
    for (const auto& cli : clientes) {
        try {
            const bool prod = config::_booleano(cli, "prod", false);
            common::say(fmt::format("== cliente={} | base={} ==", texto_cliente(cli, "nome"),
                                    prod ? "PROD" : "TESTES"));
            if (passe.emitir) cmd_emitir(cli, passe.dry);
            if (passe.conciliar) cmd_conciliar(cli, passe.dry, passe.dias, passe.dias_max);
            relatar_faturamento(cli, nullptr, passe.dry);
        } catch (const std::exception& e) {
            relatar_faturamento(cli, &e, passe.dry);
            falhou(e);
            ok = false;
        }
    }
    return ok;
}

}  // namespace tervane::billing
