#pragma once
// email-notificador: one e-mail per issued boleto, ever, with the charge sheet attached.
#include <string>
#include <vector>

#include "common/calendario.h"
#include "erp/db.h"
#include "notify/candidato.h"
#include "notify/email_env.h"

namespace tervane::notify::email_notif {

constexpr const char* FROM_NOME = "Velmora";

// The first client's issued boletos with a PIX code, due today or later, with `email`.
std::vector<Candidato> candidatos(erp::Connection& conn);

// The complete message to `to_addr`, from FROM_NOME and SMTP_FROM, with the sheet's bytes
// `pdf` attached.
std::string monta_email(const smtp::SmtpCfg& cfg, const Candidato& c, const std::string& to_addr,
                        std::string pdf, const common::Feriados& extras = {});

// The whole run; the exit status. Failures that end the run throw.
int email_notificador(const std::vector<std::string>& args);

}  // namespace tervane::notify::email_notif
