#pragma once
// clientes.json and agent.json.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/calendario.h"
#include "common/inteiro.h"
#include "common/json_text.h"

namespace tervane::config {

using Cliente = common::Json;
using AgentCfg = common::Json;

// What the load does with a protected value that cannot be read on this machine (sealed on
// another one): fail the whole list, or leave it sealed in its entry, so that only that client
// fails, where the value is used (the ERP connection, the WABA send).
enum class Ilegivel { falha_a_lista, fica_lacrado };

// Data folder first, then the program folder; protected values turned back. Throws on a
// parse failure and, unless told otherwise, on a protected value that cannot be read here.
std::vector<Cliente> carregar_clientes(Ilegivel ilegivel = Ilegivel::falha_a_lista);
// The same over given data and program folders.
std::vector<Cliente> carregar_clientes(const std::filesystem::path& data,
                                       const std::filesystem::path& base,
                                       Ilegivel ilegivel = Ilegivel::falha_a_lista);

// What a program that needs clients says when there are none: where the list goes and how to
// make it.
std::string sem_clientes();

// A true/false key of an entry (`prod`): absent or null gives `padrao`; any other kind throws
// a message naming clientes.json, the client and the key.
bool _booleano(const Cliente& cli, const char* chave, bool padrao);

// A whole-number setting `v` of an entry (common::inteiro_em) within `f`, which lies within
// int; anything else throws a message naming clientes.json, the client, the key as `chave`
// gives it ("lembretes.cap_email_dia") and the range.
int _inteiro(const Cliente& cli, std::string_view chave, const common::Json& v, common::Faixa f);

// The client's own bank holidays, `lembretes.feriados`: a list of "AAAA-MM-DD" texts, each a
// real day; absent or null gives none, and so does a "lembretes" that is not an object (its own
// reader refuses that). Anything else throws a message naming clientes.json, the client, the
// key and what came.
common::Feriados feriados_locais(const Cliente& cli);
// The same over the value `v` of that key.
common::Feriados _feriados(const Cliente& cli, const common::Json& v);

AgentCfg _load_agent_cfg(const std::filesystem::path& agent_cfg);
void _save_agent_cfg(const std::filesystem::path& agent_cfg, const AgentCfg& cfg);

// The numbers of AgentCfg where they are used. Absent or null: the default. Anything but a
// whole number within its range (common::inteiro_em) also gives the default, with a line naming
// agent.json, the key and the range. `dias_max` bounds how far back one reconciliation asks,
// `dias` and the catch-up after a pause alike.
constexpr int INTERVALO_PADRAO = 300;
constexpr int DIAS_PADRAO = 7;
constexpr int DIAS_MAX_PADRAO = 400;  // a machine off for over a year is set right by hand
inline constexpr common::Faixa FAIXA_INTERVALO{1, 86400};  // a cycle at least once a day
inline constexpr common::Faixa FAIXA_DIAS{0, 3650};
int intervalo_de(const AgentCfg& cfg);
int dias_de(const AgentCfg& cfg);
int dias_max_de(const AgentCfg& cfg);

}  // namespace tervane::config
