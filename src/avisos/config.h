#pragma once
// Who hears about a client's day: the `avisos` object of its clientes.json entry.
#include <optional>
#include <string>
#include <vector>

#include "agent/config/clientes.h"
#include "notify/horario.h"

namespace tervane::avisos {

using config::Cliente;

inline constexpr int ALERTA_HORAS_PADRAO = 2;
inline constexpr common::Faixa FAIXA_ALERTA_HORAS{1, 720};
// The summary goes at the end of business hours unless told otherwise.
inline constexpr int RESUMO_MINUTO_PADRAO = notify::HORARIO.fim * 60;

struct AvisosCfg {
    std::vector<std::string> email;            // the shop's own addresses
    std::string whatsapp;                      // digits only; empty: none
    int resumo_minuto = RESUMO_MINUTO_PADRAO;  // minutes after midnight
    int alerta_horas = ALERTA_HORAS_PADRAO;
    bool nada_hoje = false;  // a day with nothing to tell still gets its line
};

// None when the entry has no `avisos` (or null). Throws a message naming clientes.json, the
// client and the key for a value that is not what the key takes: `email` one address or a list
// of them, `whatsapp` a phone number with area code (10 to 13 digits), `resumo_hora` "HH:MM",
// `alerta_horas` a whole number of hours from 1 to 720, `nada_hoje` true or false.
std::optional<AvisosCfg> cfg_avisos(const Cliente& cli);

// "HH:MM" from 00:00 to 23:59 as minutes after midnight; none for anything else.
std::optional<int> _minuto_do_dia(std::string_view texto);
std::string _hora_texto(int minuto);  // 1080 -> "18:00"

}  // namespace tervane::avisos
