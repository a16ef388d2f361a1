#include "billing/segredos.h"

#include <stdexcept>
#include <string>

#include "erp/db.h"

namespace tervane::billing {

void relancar_sem_senha(const config::Cliente& cli, const std::exception& e) {
    const auto it = cli.find("password");
    const std::string senha = it != cli.end() && it->is_string() ? it->get<std::string>() : "";
    std::string texto = sem_segredos(e.what(), {senha});
    if (dynamic_cast<const erp::ErroConexao*>(&e) || dynamic_cast<const ErroBaseInacessivel*>(&e)) {
        throw ErroBaseInacessivel(std::move(texto));
    }
    throw std::runtime_error(std::move(texto));
}

}  // namespace tervane::billing
