#pragma once
// The reminder WhatsApp: its text, and the three ways it goes out (the maker's gateway,
// Meta's Cloud API, any provider described by settings).
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "notify/transporte.h"
#include "reminders/config.h"
#include "reminders/regras.h"

namespace tervane::reminders {

using notify::Envio;

inline constexpr double TEMPO_WA_S = 30;
inline constexpr size_t MAX_PARAM_WABA = 1000;
inline constexpr size_t TRECHO_INFO = 180;

// Name and value, in the order placeholders are replaced.
using WaVars = std::vector<std::pair<std::string, std::string>>;

// The when text and the "Vencimento:" line read the due date with the client's holidays.
std::string msg_whatsapp(const Candidato& c, const common::Date& venc, const common::Date& hoje,
                         std::string_view assinatura, const common::Feriados& extras = {});
// nome, documento, quando, valor, vencimento (the printed date), pix, linha, assinatura,
// mensagem
WaVars _wa_vars(const Candidato& c, const common::Date& venc, const common::Date& hoje,
                std::string_view assinatura, const common::Feriados& extras = {});

// Meta's Cloud API: one approved template with its body parameters.
Envio _wa_waba(const common::Json& waba, std::string_view to, const WaVars& vars);
// A provider described by url, metodo, headers and body with {{name}} placeholders. Throws
// when a header value is not a text.
Envio _wa_api(const common::Json& api, std::string_view to, const WaVars& vars);

using ModoWa = Envio (*)(const LembretesCfg&, std::string_view, const Candidato&,
                         const common::Date&, const common::Date&);
// "qr" (the gateway), "waba", "api".
extern const std::map<std::string, ModoWa, std::less<>> MODOS_WA;

// By whatsapp.modo, case folded ("qr" when absent or empty).
Envio enviar_whatsapp(const LembretesCfg& cfg, std::string_view to, const Candidato& c,
                      const common::Date& venc, const common::Date& hoje);

// A text of our own (the owner's summary and alerts) through the client's WhatsApp mode: the
// gateway, or the provider with the text as {{mensagem}}. The Cloud API sends approved
// templates only, so it refuses here.
Envio enviar_whatsapp_texto(const LembretesCfg& cfg, std::string_view numero,
                            std::string_view texto);

// Every "{{name}}" of a variable replaced by its value; other placeholders stay.
std::string _substituir(std::string texto, const WaVars& vars);

}  // namespace tervane::reminders
