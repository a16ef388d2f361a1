#pragma once
// The reminder e-mail: who it is from, its texts, and its hand-over to a relay.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "notify/smtp.h"
#include "reminders/config.h"
#include "reminders/regras.h"

namespace tervane::reminders {

inline constexpr int PORTA_RELAY = 2525;
inline constexpr const char* NOME_PADRAO = "Velmora";

// The `email` settings with modo ("vm_email"), host (RELAY_HOST) and porta (2525) filled in.
common::Json _email_cfg(const LembretesCfg& cfg);

struct Remetente {
    std::string nome, email;
};
using ParLegado = std::pair<std::optional<std::string>, std::optional<std::string>>;

// Trimmed, none when empty. (The driver already gives UTF-8 text, so no bytes come here.)
std::optional<std::string> _s(std::optional<std::string_view> texto);

// The pinned sender, else the company's NF-e e-mail settings in the ERP, else the maker's.
Remetente _remetente(const LembretesCfg& cfg, const Cliente* cli, std::optional<std::int64_t> emp);
// (name, address) of the company, read once per process; never throws (none, none).
ParLegado _remetente_legado(const Cliente& cli, std::int64_t emp);

// "Lembrete: boleto 1520 - vence amanha", counted from the effective due date.
std::string assunto_email(const Candidato& c, const common::Date& venc, const common::Date& hoje,
                          const common::Feriados& extras = {});

// The whole message with the sheet's bytes `pdf` attached. Throws std::invalid_argument when
// an address is not one mailbox.
std::string monta_email_lembrete(const Candidato& c, std::string_view para, std::string pdf,
                                 const common::Date& venc, const common::Date& hoje,
                                 const LembretesCfg& cfg, const Cliente* cli = nullptr);

// The maker's relay (vm_email: plain SMTP, no login) or email.env's submission. Throws
// std::runtime_error when the message is not accepted, smtp::ErroConfigEmail for an
// incomplete email.env, notify::EnvioIncerto when the relay may have taken it without
// answering. `aceito` runs as soon as the relay accepted the message, before QUIT.
void enviar_email_lembrete(std::string_view msg, const LembretesCfg& cfg,
                           const notify::smtp::AoAceitar& aceito = {});

}  // namespace tervane::reminders
