#pragma once
// The schedule's pure rules: the due stage, the when text, the payment form, the greeting.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/calendario.h"
#include "common/clock.h"
#include "notify/candidato.h"
#include "notify/formatos.h"

namespace tervane::reminders {

using notify::Candidato;

inline constexpr std::int64_t MAX_ATRASO_BACKLOG = 1000000000;

// Both count from the effective due date (common::vencimento_efetivo with the client's
// `extras`): a boleto due on a day the banks are closed is due on the next business day.

// The largest cadence entry not after today (counted from the due date), none before the
// first entry or after `max_atraso` days of lateness.
std::optional<int> estagio_devido(const std::optional<common::Date>& venc, const common::Date& hoje,
                                  const std::vector<int>& cadencia, std::int64_t max_atraso = 25,
                                  const common::Feriados& extras = {});

// "vence em 3 dias", "vence amanha", "vence hoje", "venceu ontem", "esta vencido ha 5 dias".
std::string texto_quando(const common::Date& venc, const common::Date& hoje,
                         const common::Feriados& extras = {});

struct Pagamento {
    std::string tipo;   // "pix", "linha" or empty
    std::string valor;  // the code, or the line's digits
};
// PIX (trimmed) wins; else the digits of the digitable line; else nothing.
Pagamento pagamento(std::string_view pix, std::string_view linha);
Pagamento _pagamento(const Candidato& c);

// The payer's name trimmed and in title case; "Cliente" without a name.
std::string nome_saudacao(const Candidato& c);
using notify::data_br;
// The document number as text, trimmed; empty when there is none.
std::string documento(const Candidato& c);

}  // namespace tervane::reminders
