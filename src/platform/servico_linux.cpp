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

// systemd runs the program as it is and captures its output itself.
int executar_servico(const std::function<int()>& corpo, const std::filesystem::path&) {
    return corpo();
}

EstadoServico estado_servico() {
    Comando c;
    c.argv = {"systemctl", "show", UNIT, "--property=LoadState", "--property=ActiveState"};
    c.limite = std::chrono::seconds(10);
    const Resultado r = executar(c);
    if (r.esgotado) throw std::runtime_error("systemctl nao respondeu em 10 s");
    if (r.status != 0) {
        // Its own first line says why ("System has not been booted with systemd ...").
        const std::string& texto = r.erro.empty() ? r.saida : r.erro;
        const std::string linha = texto.substr(0, texto.find('\n'));
        throw std::runtime_error(linha.empty() ? fmt::format("systemctl saiu com {}", r.status)
                                               : linha);
    }
    return estado_de_systemd(r.saida);
}

void acao_servico(AcaoServico acao, const std::filesystem::path&) {
    try {
        iniciar_destacado({"pkexec", "systemctl", std::string(palavra(acao)), UNIT});
    } catch (const std::exception&) {
        // The refresh a few seconds later shows what really happened.
    }
}

}  // namespace tervane::platform
