#pragma once
// What was already sent: the SQLite send stores of the data folder. Each mark is committed
// at once; another process's write lock is waited for up to 5 seconds.
//
// A send is recorded twice: its intent right before the channel is asked (`pendentes`), and
// its outcome as soon as the channel accepted it (`marca` moves it to `enviados`). An intent
// that a later run finds without an outcome belongs to a run that died between the two: the
// notice may have gone out, so it is counted as sent and never repeated.
#include <compare>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tervane::notify {

// Default daily caps of the e-mail and the WhatsApp notifiers.
constexpr int CAP_DIA_EMAIL = 60;
constexpr int CAP_DIA_WA = 10;

// The channel of a standalone notifier: its store file and opt-out list.
enum class Canal { email, whatsapp };

struct FechaSqlite {
    void operator()(sqlite3* db) const noexcept;
};
using Sqlite = std::unique_ptr<sqlite3, FechaSqlite>;
struct FinalizaSqlite {
    void operator()(sqlite3_stmt* s) const noexcept;
};

// A notice that the channel accepted and that could not be recorded: the caller must stop
// sending, since the store no longer tells what went out.
struct ErroMarca : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// email_cobranca.sqlite (column email) or wa_cobranca.sqlite (column phone).
struct EnvioStore {
    Sqlite db;
    Canal canal;
};

// lembretes_cobranca.sqlite: one row per client, boleto, stage and channel. The client is
// its database's identity; rows written before the client was recorded have an empty one
// and count for every client.
struct LembretesStore {
    Sqlite db;
    std::string cliente;
    // `ja` runs before every send of a run: prepared once.
    std::unique_ptr<sqlite3_stmt, FinalizaSqlite> consulta_ja;
};

// An intent found without its outcome.
struct Pendente {
    std::int64_t emp = 0, bid = 0;
    int estagio = 0;      // reminder store only
    std::string canal;    // reminder store only
    std::string contato;  // notifier store: what `marca` records
    std::string destino;
    std::string ts;
};

// Opens (creating when missing) the store in the data folder. Failures throw
// std::runtime_error with SQLite's message.
EnvioStore _state(Canal canal, const std::filesystem::path& data_dir);
// True for a recorded notice and for an intent without outcome.
bool ja_enviado(EnvioStore& st, std::int64_t emp, std::int64_t bid);
// `contato` is what is recorded: the address (e-mail) or the chat id (WhatsApp).
void intencao(EnvioStore& st, std::int64_t emp, std::int64_t bid, std::string_view contato,
              std::string_view destino);
// Throws ErroMarca when the row cannot be written.
void marca(EnvioStore& st, std::int64_t emp, std::int64_t bid, std::string_view contato);
// The channel refused: the intent is dropped and the notice may be tried again.
void desiste(EnvioStore& st, std::int64_t emp, std::int64_t bid);
std::vector<Pendente> pendentes(EnvioStore& st);
// Recorded notices and intents of today.
int enviados_hoje(EnvioStore& st);

// `cliente`: the database identity of the client whose reminders are looked up and recorded.
// An older store is migrated in place.
LembretesStore _state_lembretes(const std::filesystem::path& data_dir, std::string cliente);
bool ja(LembretesStore& st, std::int64_t emp, std::int64_t bid, int estagio,
        std::string_view canal);
void intencao(LembretesStore& st, std::int64_t emp, std::int64_t bid, int estagio,
              std::string_view canal, std::string_view destino);
// Throws ErroMarca when the row cannot be written.
void marca(LembretesStore& st, std::int64_t emp, std::int64_t bid, int estagio,
           std::string_view canal);
void desiste(LembretesStore& st, std::int64_t emp, std::int64_t bid, int estagio,
             std::string_view canal);
// The client's intents without outcome.
std::vector<Pendente> pendentes(LembretesStore& st);
// Recorded reminders and intents of the channel today, whatever the client.
int enviados_hoje(LembretesStore& st, std::string_view canal);

// A reminder of a boleto's stage on a channel.
struct ChaveLembrete {
    std::int64_t emp = 0, bid = 0;
    int estagio = 0;
    Canal canal = Canal::email;
    auto operator<=>(const ChaveLembrete&) const = default;
};
// Sorted keys in one block: no node per key, and a look-up touches few cache lines.
struct Lembrados {
    std::vector<ChaveLembrete> chaves;
    bool contains(const ChaveLembrete& k) const;
};

// Every key for which `ja` is true, read in one scan: a run's plan looks up each candidate
// and channel. Channels other than "email" and "whatsapp" are left out.
Lembrados ja_lembrados(LembretesStore& st);

// ISO local time of a mark; the microseconds are left out when zero.
std::string _ts(const common::DateTime& t);

}  // namespace tervane::notify
