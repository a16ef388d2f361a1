#include <fmt/format.h>

#include <stdexcept>

#include "platform/destacado.h"
#include "platform/processo.h"
#include "platform/servico.h"

namespace tervane::platform {
namespace {

constexpr const char* UNIT = "tervane-agent.service";

}  // namespace

std::string_view nome_servico() {
    return UNIT;
}

EstadoServico estado_servico() {
    Comando c;
    c.argv = {"systemctl", "show", UNIT, "--property=LoadState", "--property=ActiveState"};
    c.limite = std::chrono::seconds(10);
    const Resultado r = executar(c);
    if (r.esgotado) throw std::runtime_error("systemctl nao respondeu em 10 s");
    if (r.status != 0) {
        throw std::runtime_error(
            fmt::format("systemctl saiu com {}: {}", r.status, r.erro.empty() ? r.saida : r.erro));
    }
    return estado_de_systemd(r.saida);
}

void acao_servico(AcaoServico acao, const std::filesystem::path&) {
    constexpr const char* PALAVRA[] = {"start", "stop", "restart"};
    try {
        iniciar_destacado({"pkexec", "systemctl", PALAVRA[static_cast<size_t>(acao)], UNIT});
    } catch (const std::exception&) {
        // The refresh a few seconds later shows what really happened.
    }
}

}  // namespace tervane::platform
