#include "common/fatos.h"

#include <mutex>

namespace tervane::common {
namespace {

std::mutex fatos_mtx;
std::function<void(const Ocorrencia&)> guarda_atual;

}  // namespace

Ocorrencia problema(std::string cliente, std::string chave, std::string rotulo,
                    const std::optional<std::string>& falha, std::string fazer) {
    Ocorrencia o;
    o.fato = falha ? Fato::falhou : Fato::normal;
    o.cliente = std::move(cliente);
    o.chave = std::move(chave);
    o.rotulo = std::move(rotulo);
    o.texto = falha.value_or("");
    o.fazer = std::move(fazer);
    return o;
}

void ocorreu(const Ocorrencia& o) {
    std::lock_guard lock(fatos_mtx);
    if (!guarda_atual) return;
    try {
        guarda_atual(o);
    } catch (const std::exception&) {
        // The count is a report on the work, never a reason to stop it.
    }
}

void set_guarda_fatos(std::function<void(const Ocorrencia&)> guarda) {
    std::lock_guard lock(fatos_mtx);
    guarda_atual = std::move(guarda);
}

}  // namespace tervane::common
