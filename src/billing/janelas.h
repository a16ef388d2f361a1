#pragma once
// How far back one account's reconciliation asks, and in which paid-list queries: from the day
// its last complete reconciliation ended, so that a payment made while the agent was off (or
// while the account kept failing) is still seen by the first run after it.
#include <optional>
#include <vector>

#include "billing/types.h"

namespace tervane::billing {

struct Alcance {
    Date inicio;                     // the first payment date asked
    std::vector<Periodo> consultas;  // oldest first, at most MAX_DIAS between their dates
    bool ampliado = false;           // reaches further back than `dias` (and than yesterday)
    std::optional<Periodo> fora;     // the days the bound left unasked
};

// Today back to the earlier of today - dias and the day before `concluida` (some payments show
// a day late at Inter), at most `limite` days back; `dias` is taken within 0..limite.
Alcance alcance_conciliacao(const Date& hoje, int dias, const std::optional<Date>& concluida,
                            int limite);

}  // namespace tervane::billing
