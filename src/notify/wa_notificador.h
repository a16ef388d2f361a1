#pragma once
// wa-notificador: one WhatsApp message per issued boleto, ever, through the gateway.
#include <optional>
#include <string>
#include <vector>

#include "common/calendario.h"
#include "common/clock.h"
#include "common/decimal.h"
#include "erp/db.h"
#include "notify/candidato.h"

namespace tervane::notify::wa_notif {

// The first client's issued boletos with a PIX code, due today or later, with `cel` and `tel`.
std::vector<Candidato> candidatos(erp::Connection& conn);

// The message text, closed by ASSINATURA. `linha` is taken and not used: every candidate
// has a PIX code.
std::string monta_msg(const std::optional<std::string>& nome, const std::optional<std::string>& doc,
                      const common::Date& venc, const std::optional<common::Decimal>& valor,
                      const std::optional<std::string>& pix,
                      const std::optional<std::string>& linha, const common::Feriados& extras = {});

// The whole run; the exit status. Failures that end the run throw.
int wa_notificador(const std::vector<std::string>& args);

}  // namespace tervane::notify::wa_notif
