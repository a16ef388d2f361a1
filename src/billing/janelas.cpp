#include "billing/janelas.h"

#include <algorithm>

namespace tervane::billing {

Alcance alcance_conciliacao(const Date& hoje, int dias, const std::optional<Date>& concluida,
                            int limite) {
    limite = std::max(limite, 0);
    dias = std::clamp(dias, 0, limite);
    // Days back, today being 0; a date ahead of today (a clock set back since) asks `dias`.
    int atras = dias;
    if (concluida) atras = std::max(atras, common::days_between(*concluida, hoje) + 1);
    Alcance a;
    if (atras > limite) {
        a.fora = Periodo{common::add_days(hoje, -atras), common::add_days(hoje, -limite - 1)};
        atras = limite;
    }
    a.inicio = common::add_days(hoje, -atras);
    a.ampliado = atras > std::max(dias, 1);
    for (Date de = a.inicio; de <= hoje;) {
        const Date ate = std::min(common::add_days(de, MAX_DIAS), hoje);
        a.consultas.push_back({de, ate});
        de = common::add_days(ate, 1);
    }
    return a;
}

}  // namespace tervane::billing
