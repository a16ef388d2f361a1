#pragma once
// avisos_dia.sqlite in the data folder: each client's day as the cycles report it (what was
// registered, settled and reminded, what failed and since when), the problems still open and
// the owner's messages already sent. One transaction per fact, keyed so that a repeat changes
// nothing; rows older than GUARDA_DIAS are pruned.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/decimal.h"
#include "common/fatos.h"
#include "notify/envio_store.h"

namespace tervane::avisos {

using common::Decimal;

inline constexpr const char* DIA_FILE = "avisos_dia.sqlite";
inline constexpr int GUARDA_DIAS = 40;
// A problem no cycle has seen for this long is dropped without a word (its account or client
// is gone).
inline constexpr int ESQUECER_PROBLEMA_H = 36;

struct Dia {
    notify::Sqlite db;
};

Dia abrir_dia(const std::filesystem::path& data);

// One fact at `agora`, in its own transaction.
void guardar(Dia& d, const common::Ocorrencia& o, const common::DateTime& agora);

struct Contagem {
    int n = 0;
    Decimal total = 0, multa = 0, juros = 0;
};

struct Linha {
    std::string rotulo, texto;
    common::DateTime primeiro, ultimo;
};

// What a client's day holds so far.
struct DoDia {
    Contagem emitidos, baixados;
    std::map<std::string, int> lembretes;  // by channel
    std::vector<Linha> aguardando;         // boletos that failed to register, and why
    std::vector<Linha> falhas;             // problems seen that day
    std::vector<Linha> avisos;             // certificate warnings
};
DoDia do_dia(Dia& d, const std::string& cliente, const common::Date& dia);

struct Problema {
    std::string chave, rotulo, texto, fazer;
    common::DateTime primeiro, ultimo;
    long long segundos = 0;  // how long it has lasted while a cycle ran
    bool ativo = true;       // false: over, its end not yet told
    std::string alertado;    // the day its alert went out (ISO), or ""
};

// Adds to each open problem of the client the time since it was last counted, unless that is
// longer than `lacuna` seconds: the agent was not running then.
void contar_tempo(Dia& d, const std::string& cliente, const common::DateTime& agora,
                  long long lacuna);
std::vector<Problema> problemas(Dia& d, const std::string& cliente);
void alertado(Dia& d, const std::string& cliente, const std::string& chave,
              const common::Date& dia);
// The problem's end was told (or had nothing to tell): it is forgotten.
void encerrar(Dia& d, const std::string& cliente, const std::string& chave);

// A message of the owner on one channel: its intent right before the channel is asked, its
// outcome as soon as the channel took it. An intent without outcome belongs to a run that
// died in between: it may have gone out, so it counts as sent.
// False when another process (the service beside a tray agent) took the message first.
bool ja_enviado(Dia& d, const std::string& chave);
bool intencao(Dia& d, const std::string& chave, const common::DateTime& agora);
void enviado(Dia& d, const std::string& chave);
void desistir(Dia& d, const std::string& chave);  // the channel refused: try again later

void podar(Dia& d, const common::DateTime& agora);

// Seconds from `a` to `b` (local times, as the day counts them).
long long segundos_entre(const common::DateTime& a, const common::DateTime& b);

}  // namespace tervane::avisos
