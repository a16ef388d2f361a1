#pragma once
// What the run does with a Cloud API refusal, by the error code of the Graph answer.
#include <optional>
#include <string>
#include <string_view>

namespace tervane::reminders {

enum class AcaoWaba {
    sem_whatsapp,  // the number cannot receive: the payer needs another one
    parar_canal,   // every message of the run would fail alike: WhatsApp stops for this run
    repetir,       // a rate limit: wait, then this message once more
};

struct ErroWaba {
    AcaoWaba acao;
    std::string_view texto;  // what it means and what to check, for the operator
};

// Without Retry-After a rate-limited message waits this long; a Retry-After is bounded.
inline constexpr double ESPERA_WABA_PADRAO = 3;
inline constexpr double ESPERA_WABA_MAXIMA = 30;

// The error.code of a Graph API answer; none when the answer carries none.
std::optional<long> codigo_graph(std::string_view resposta);

// The row of a code that changes what the run does; none for every other code.
const ErroWaba* erro_waba(long codigo);

// The line the run prints for a refusal with a row.
std::string linha_erro_waba(long codigo, std::string_view destino);

}  // namespace tervane::reminders
