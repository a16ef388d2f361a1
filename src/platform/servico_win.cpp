
#include <stdexcept>

#include "platform/processo.h"
#include "platform/servico.h"
#include "platform/win_texto.h"

namespace tervane::platform {

std::string_view nome_servico() {
    return "TervaneAgent";
}

EstadoServico estado_servico() {
    Comando c;
    c.argv = {"sc", "query", std::string(nome_servico())};
    c.limite = std::chrono::seconds(10);
    const Resultado r = executar(c);
    if (r.esgotado) throw std::runtime_error("sc nao respondeu em 10 s");
    return estado_de_sc(r.saida);
}

void acao_servico(AcaoServico acao, const std::filesystem::path& program_dir) {
    const ComandoElevado cmd = comando_servico_win(acao, program_dir);
    win::runas(cmd.arquivo.wstring(), win::largo(cmd.parametros), SW_HIDE);
}

}  // namespace tervane::platform
