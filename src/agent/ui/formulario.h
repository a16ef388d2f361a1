#pragma once
// What the configuration window shows and saves, without the widgets: the initial field texts
// of an entry and the entry rebuilt from the fields.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/config/clientes.h"

namespace tervane::agent::ui {

using config::AgentCfg;
using config::Cliente;
using Json = common::Json;

inline const std::vector<int> CADENCIA_PADRAO = {-3, 0, 1, 7, 15};

struct Formulario {
    std::map<std::string, std::string> campos;  // text of each entry, by field key
    bool prod = false;
    bool ativo = false;
    bool email = true;
    bool whatsapp = true;
    std::string modo_email;
    std::string modo_whatsapp;
    bool nada_hoje = false;  // the owner's summary also on a day with nothing to tell
};

// The entry the window edits: the first of the list, or a new one.
Cliente _entrada_editada(const std::vector<Cliente>& clientes);
Formulario _formulario_inicial(const Cliente& c, const AgentCfg& agent);

// The label of a field row, by field key.
const char* _rotulo(std::string_view chave);

// Why a save cannot go on as it stands: the field to fix and what to tell the user.
struct Recusa {
    std::string campo;  // field key
    std::string mensagem;
    bool confirmavel = false;  // a path that may be there later: the user may save anyway
};
// What the fields hold that a save must not write, in field order: empty required fields, a
// port in the host, an interval or cadence day out of its range, an owner's notice setting the
// cycles would refuse, paths that do not exist on this machine.
std::vector<Recusa> _verificar(const Formulario& f);

// The edited entry rebuilt from the fields (steps up to `lembretes`); the password and the
// WABA token come out protected. A field left empty removes its key.
Cliente _entrada_salva(const Cliente& c, const Formulario& f);
// The interval field: 300 when empty, none when it is not a whole number.
std::optional<int> _intervalo_lido(std::string_view texto);
// The owner's addresses as typed: separated by commas, semicolons or blanks.
std::vector<std::string> _emails_lidos(std::string_view texto);
// Comma-separated whole numbers, spaces ignored; the default when empty or any piece is not one.
std::vector<int> _cadencia_lida(std::string_view texto);
// The field parsed as JSON; the fallback when empty or not JSON.
Json _loadjson(std::string_view texto, const Json& fallback);

}  // namespace tervane::agent::ui
