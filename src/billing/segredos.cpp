#include "billing/segredos.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include "erp/db.h"

namespace tervane::billing {

void relancar_sem_senha(const config::Cliente& cli, const std::exception& e) {
    const auto it = cli.find("password");
    const std::string senha = it != cli.end() && it->is_string() ? it->get<std::string>() : "";
    if (const auto* c = dynamic_cast<const erp::ErroConexao*>(&e)) {
        // what() is the short form, " — " and the driver's own text.
        std::string_view original(e.what());
        const std::string antes = c->curta() + " — ";
        if (original.starts_with(antes)) original.remove_prefix(antes.size());
        throw erp::ErroConexao(sem_segredos(c->curta(), {senha}),
                               sem_segredos(std::string(original), {senha}));
    }
    throw std::runtime_error(sem_segredos(e.what(), {senha}));
}

}  // namespace tervane::billing
