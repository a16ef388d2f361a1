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

// email_cobranca.sqlite (column email) or wa_cobranca.sqlite (column phone).
struct EnvioStore {
    Sqlite db;
    Canal canal;
};

// lembretes_cobranca.sqlite: one row per boleto, stage and channel.
struct LembretesStore {
    Sqlite db;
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

// ISO local time of a mark; the microseconds are left out when zero.
std::string _ts(const common::DateTime& t);

}  // namespace tervane::notify
