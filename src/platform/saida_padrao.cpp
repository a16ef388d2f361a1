#include "platform/saida_padrao.h"

#include <stdexcept>

namespace tervane::platform {

void apontar_saida_padrao(const std::filesystem::path& arquivo) {
    for (int fluxo : {1, 2}) detail::apontar(fluxo, arquivo);
}

void rodar_saida_padrao(const std::filesystem::path& arquivo, const Rotacao& r) {
    const auto saida = detail::identidade_fluxo(1);
    if (!saida || saida->tamanho < r.limite) return;
    const auto atual = detail::identidade(arquivo);
    if (!atual || !atual->mesmo(*saida)) return;
    try {
        if (!rodar(arquivo, r)) return;
    } catch (const std::runtime_error&) {
        return;  // no lock file: the output goes on where it is
    }
    for (int fluxo : {1, 2}) {
        const auto id = detail::identidade_fluxo(fluxo);
        if (id && id->mesmo(*saida)) detail::apontar(fluxo, arquivo);
    }
}

}  // namespace tervane::platform
