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
    // Compared before the rename: wine gives a renamed file another volume number.
    const auto erro = detail::identidade_fluxo(2);
    const bool junto = erro && erro->mesmo(*saida);
    try {
        if (!rodar(arquivo, r)) return;
    } catch (const std::runtime_error&) {
        return;  // no lock file: the output goes on where it is
    }
    detail::apontar(1, arquivo);
    if (junto) detail::apontar(2, arquivo);
}

}  // namespace tervane::platform
