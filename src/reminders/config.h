#pragma once
// A client's reminder settings and its start mark.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "agent/config/clientes.h"
#include "agent/config/paths.h"
#include "common/clock.h"
#include "common/inteiro.h"
#include "common/json_text.h"

namespace tervane::reminders {

using config::Cliente;
// The normalised "lembretes" object of one client; unknown keys pass through.
using LembretesCfg = common::Json;

inline constexpr int CADENCIA_PADRAO[] = {-3, 0, 1, 7, 15};
inline constexpr int MAX_ATRASO_PADRAO = 25;
// Cadence days: ten years either way.
inline constexpr common::Faixa FAIXA_CADENCIA{-3650, 3650};

// A copy of the client's "lembretes" object with the defaults, the cadence as sorted whole
// numbers (duplicates kept), the daily caps, the lateness bound and email.porta as whole
// numbers, the client's holidays (`feriados`) as "AAAA-MM-DD" texts, the channel aliases
// resolved and whatsapp.modo filled in. A null cap or bound counts as absent. Throws
// std::runtime_error naming clientes.json, the client, the key and its range for a value
// that is not a whole number (cadence days are truncated toward zero first) or lies outside
// its range: cadence days -3650 to 3650, max_atraso_dias 0 to 3650, cap_wa_dia and
// cap_email_dia 0 to 100000 (0 stops the channel), email.porta 1 to 65535; and for a
// `feriados` that is not a list of real days "AAAA-MM-DD" (config::feriados_locais).
LembretesCfg cfg_lembretes(const Cliente& cli);

// The cadence of normalised settings.
std::vector<int> cadencia(const LembretesCfg& cfg);
// The client's own bank holidays of normalised settings.
common::Feriados feriados(const LembretesCfg& cfg);

// The client's name in a file name: every character but Unicode letters, digits and "_"
// becomes "_", one for one; no name gives "cliente".
std::string _nome_arquivo(std::string_view nome);
// "lembretes_marco_<_nome_arquivo>.txt".
std::string _arquivo_marco(std::string_view nome);

// `desde`, else the client's start-mark file, else today (written to the file once, a
// failure to write ignored).
common::Date marco_inicio(const Cliente& cli, const LembretesCfg& cfg,
                          const std::filesystem::path& data_dir = config::data_dir());

// A JSON value as text: strings as they are, null as "", anything else in its JSON form.
std::string _texto(const common::Json& v);
// The client's `nome`, or "cliente" when it has none.
std::string nome_cliente(const Cliente& cli);

}  // namespace tervane::reminders
