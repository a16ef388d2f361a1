#include <fmt/format.h>

#include <stdexcept>

#include "platform/elevacao.h"
#include "platform/processo.h"
#include "platform/servico.h"

namespace tervane::platform {
namespace {

constexpr const char* UNIT = "tervane-agent.service";
constexpr auto LIMITE = std::chrono::seconds(10);

// What systemctl's first line means when the machine does not run systemd.
std::string motivo(const std::string& linha) {
    if (linha.find("not been booted with systemd") != std::string::npos) {
        return "o systemd não está ativo nesta máquina";
    }
    return linha;
}

}  // namespace

std::string_view nome_servico() {
    return UNIT;
}

// systemd runs the program as it is, its output already in the unit's file
// (rodar_saida_padrao keeps that bounded).
int executar_servico(const std::function<int()>& corpo, const std::filesystem::path&) {
    return corpo();
}

EstadoServico estado_servico() {
    Comando c;
    c.argv = {"systemctl", "show", UNIT, "--property=LoadState", "--property=ActiveState"};
    c.limite = LIMITE;
    const Resultado r = executar(c);
    if (r.esgotado) throw std::runtime_error("systemctl não respondeu em 10 s");
    if (r.status != 0) {
        const std::string& texto = r.erro.empty() ? r.saida : r.erro;
        const std::string linha = texto.substr(0, texto.find('\n'));
        throw std::runtime_error(linha.empty() ? fmt::format("systemctl saiu com {}", r.status)
                                               : motivo(linha));
    }
    return estado_de_systemd(r.saida);
}

void acao_servico(AcaoServico acao, const std::filesystem::path&) {
    try {
        iniciar_elevado("systemctl", {std::string(palavra(acao)), UNIT});
    } catch (const ErroElevacao&) {
        throw;
    } catch (const std::exception& e) {
        throw std::runtime_error(motivo(e.what()));
    }
}

}  // namespace tervane::platform
