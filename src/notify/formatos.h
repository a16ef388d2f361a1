#pragma once
// Texts every payer message shares: money, CNPJ/CPF, e-mail syntax. The contact line and
// the signature are deployment settings: config::ajuste("CONTATO") and ("ASSINATURA").
#include <optional>
#include <string>
#include <string_view>

#include "common/calendario.h"
#include "common/clock.h"
#include "common/decimal.h"
#include "notify/candidato.h"

namespace tervane::notify {

// Brazilian money without the currency sign: 1234.5 gives "1.234,50". The amount goes
// through the nearest double and "%0.2f", so 2.675 gives "2,67"; null counts as 0.
std::string brl(double v);
std::string brl(const std::optional<common::Decimal>& v);

// True for a boleto of 0,00 or less, or of no amount: it asks nothing of the payer, so no
// notice or reminder goes out for it.
bool sem_valor(const std::optional<common::Decimal>& v);

// CNPJ (14 digits) or CPF (11 digits) mask; any other count gives the bare digits.
std::string fmt_doc(std::optional<std::string_view> d);

// user@domain.tld after trimming; no white space (any Unicode kind) and a single "@".
bool email_valido(std::optional<std::string_view> e);

// The payer's name as the messages greet it: `nome` ("cliente" when null or empty), trimmed,
// in title case.
std::string nome_saudacao(const std::optional<std::string>& nome);

// Due dates shown to payers: 05/03/2025.
std::string data_br(const common::Date& d);
// The due date of the "Vencimento:" lines: the printed date and, when the banks are closed on
// it, until when it can be paid without charges: "13/03/2027 (pagavel sem encargos ate
// 15/03/2027)".
std::string vencimento_br(const common::Date& venc, const common::Feriados& extras = {});

// The document number inside `abre` and `fecha` and followed by a blank, ready to stand
// before the next word of a sentence; empty when there is no number (blank only), so a
// message never shows a double blank or an empty pair of marks.
std::string trecho_documento(std::string_view doc, std::string_view abre = "",
                             std::string_view fecha = "");

// "&", "<" and ">" as HTML entities, in that order.
std::string html_escape(std::string_view s);

// The charge sheet's attachment name: "boleto_%s.pdf" with the digits of `doc` (of `bid` when
// `doc` is empty), or `bid` itself when that leaves no digits.
std::string nome_anexo(const Candidato& c);

}  // namespace tervane::notify
