#pragma once
// SMTP submission over libcurl: one connection per message, 60 seconds for connecting and for
// each later exchange, EHLO with the machine's full name, STARTTLS with certificate and
// host-name checks (CA_BUNDLE added to the system's roots), login by CRAM-MD5, PLAIN or
// LOGIN, the first the server offers in that order.
// The password never appears in an answer.
#include <functional>
#include <string>
#include <string_view>

#include "notify/email_env.h"
#include "notify/transporte.h"

namespace tervane::notify::smtp {

struct Relay {
    std::string host;
    std::string porta;  // decimal text, checked before connecting
    bool starttls = true;
    std::string usuario, senha;  // no login when usuario is empty
};

// Called as soon as the relay has accepted the message (its answer to the end of the data),
// before QUIT: the caller records the send there, so a slow QUIT or a crash while it waits
// cannot leave an accepted message unrecorded. What it throws comes out of submeter.
using AoAceitar = std::function<void()>;

// Envelope sender: the From address; recipients: To, Cc and Bcc. Bcc lines are not
// transmitted; bare line feeds go out as CRLF. A relay that drops the connection at QUIT
// does not make it fail. On success the info is the relay's answer to the message.
Envio submeter(const Relay& relay, std::string_view msg, const AoAceitar& aceito = {});

// Seam for tests: the wait of each step in seconds; 0 restores 60.
void set_espera(long segundos);

// Through the relay of email.env (smtp_cfg).
Envio enviar(const SmtpCfg& cfg, std::string_view msg, const AoAceitar& aceito = {});

}  // namespace tervane::notify::smtp
