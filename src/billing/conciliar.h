#pragma once
// The reconciliation cycle: each issuing account's paid charges are matched to their ERP
// boletos through the reference and settled there.
#include <cstdint>
#include <optional>
#include <string>

#include "agent/config/clientes.h"
#include "billing/emitir.h"

namespace tervane::billing {

common::Date _hoje();
common::DateTime _agora();
// The first ten characters as YYYY-MM-DD; today when absent or in another form.
common::Date _to_date(const std::optional<std::string>& dt);

// Settles one payment over a connection of its own; the line to print, if any.
std::optional<std::string> _baixar_pago(const Cliente& cli, std::int64_t empresa,
                                        const std::string& conta, std::int64_t bol_id,
                                        const Pago& pago, const ContaCfg& cfg, bool dry);

// Each account asks from the earlier of today - dias and the day before its last complete
// reconciliation ended, at most dias_max days back; a real run that read and went through the
// whole of an account's paid lists records today for it. Raises WriteBackError and any failure
// to list the accounts; one account's failure is printed and passed over.
void cmd_conciliar(const Cliente& cli, bool dry, int dias = config::DIAS_PADRAO,
                   int dias_max = config::DIAS_MAX_PADRAO);

}  // namespace tervane::billing
