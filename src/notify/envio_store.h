#pragma once
// What was already sent: the SQLite send stores of the data folder. Each mark is committed
// at once; another process's write lock is waited for up to 5 seconds.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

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

// email_cobranca.sqlite (column email) or wa_cobranca.sqlite (column phone).
struct EnvioStore {
    Sqlite db;
    Canal canal;
};

// lembretes_cobranca.sqlite: one row per boleto, stage and channel.
struct LembretesStore {
    Sqlite db;
    // `ja` runs once per candidate and channel when a run plans: prepared once.
    std::unique_ptr<sqlite3_stmt, FinalizaSqlite> consulta_ja;
};

// Opens (creating when missing) the store in the data folder. Failures throw
// std::runtime_error with SQLite's message.
EnvioStore _state(Canal canal, const std::filesystem::path& data_dir);
bool ja_enviado(EnvioStore& st, std::int64_t emp, std::int64_t bid);
// `contato` is the address (e-mail) or the chat id (WhatsApp).
void marca(EnvioStore& st, std::int64_t emp, std::int64_t bid, std::string_view contato);
int enviados_hoje(EnvioStore& st);

LembretesStore _state_lembretes(const std::filesystem::path& data_dir);
bool ja(LembretesStore& st, std::int64_t emp, std::int64_t bid, int estagio,
        std::string_view canal);
void marca(LembretesStore& st, std::int64_t emp, std::int64_t bid, int estagio,
           std::string_view canal);
int enviados_hoje(LembretesStore& st, std::string_view canal);

// One read transaction for a run of `ja` lookups: the file lock is taken once instead of per
// query. Writers of other processes wait (up to the 5 seconds) while it is open.
class LeituraLembretes {
public:
    explicit LeituraLembretes(LembretesStore& st);
    ~LeituraLembretes();
    LeituraLembretes(const LeituraLembretes&) = delete;
    LeituraLembretes& operator=(const LeituraLembretes&) = delete;

private:
    LembretesStore& st_;
};

// ISO local time of a mark; the microseconds are left out when zero.
std::string _ts(const common::DateTime& t);

}  // namespace tervane::notify
