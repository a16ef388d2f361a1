#include "notify/envio_store.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <stdexcept>
#include <variant>
#include <vector>

#include "common/files.h"

namespace tervane::notify {
namespace {

namespace fs = std::filesystem;

struct Definicao {
    const char* arquivo;
    const char* coluna;
};

constexpr Definicao definicao(Canal c) {
    return c == Canal::email ? Definicao{"email_cobranca.sqlite", "email"}
                             : Definicao{"wa_cobranca.sqlite", "phone"};
}

constexpr int ESPERA_LOCK_MS = 5000;

using Param = std::variant<std::int64_t, std::string_view>;

// Names the store's file, so a damaged one can be found and moved aside.
[[noreturn]] void falha(sqlite3* db) {
    const char* arquivo = db ? sqlite3_db_filename(db, "main") : nullptr;
    throw std::runtime_error(fmt::format("{}: {}", arquivo && *arquivo ? arquivo : "sqlite",
                                         db ? sqlite3_errmsg(db) : "sem memoria"));
}

struct Stmt {
    sqlite3_stmt* s = nullptr;
    Stmt() = default;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt() { sqlite3_finalize(s); }
};

// Runs one statement to its end; the first column of its last row, when it has one.
std::int64_t executar(sqlite3* db, const char* sql, const std::vector<Param>& params = {}) {
    Stmt st;
    if (sqlite3_prepare_v2(db, sql, -1, &st.s, nullptr) != SQLITE_OK) falha(db);
    int i = 1;
    for (const auto& p : params) {
        const int rc =
            std::holds_alternative<std::int64_t>(p)
                ? sqlite3_bind_int64(st.s, i, std::get<std::int64_t>(p))
                : sqlite3_bind_text(st.s, i, std::get<std::string_view>(p).data(),
                                    static_cast<int>(std::get<std::string_view>(p).size()),
                                    SQLITE_TRANSIENT);
        if (rc != SQLITE_OK) falha(db);
        ++i;
    }
    std::int64_t valor = 0;
    for (;;) {
        const int rc = sqlite3_step(st.s);
        if (rc == SQLITE_DONE) return valor;
        if (rc != SQLITE_ROW) falha(db);
        valor = sqlite3_column_int64(st.s, 0);
    }
}

Sqlite abrir(const fs::path& arquivo, const std::string& tabela) {
    sqlite3* bruto = nullptr;
    const int rc = sqlite3_open_v2(common::utf8_name(arquivo).c_str(), &bruto,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Sqlite db(bruto);
    if (rc != SQLITE_OK) {
        throw std::runtime_error(
            fmt::format("{}: {}", common::utf8_name(arquivo), bruto ? sqlite3_errmsg(bruto) : "sem memoria"));
    }
    sqlite3_busy_timeout(db.get(), ESPERA_LOCK_MS);
    // Only when missing: an existing table is never altered.
    const std::int64_t existe = executar(
        db.get(), "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'enviados'");
    if (!existe) executar(db.get(), tabela.c_str());
    return db;
}

std::string hoje() {
    return common::iso(common::local_today());
}

}  // namespace

void FechaSqlite::operator()(sqlite3* db) const noexcept {
    sqlite3_close_v2(db);
}

void FinalizaSqlite::operator()(sqlite3_stmt* s) const noexcept {
    sqlite3_finalize(s);
}

std::string _ts(const common::DateTime& t) {
    return common::format_time(t, t.micro ? "%Y-%m-%dT%H:%M:%S.%f" : "%Y-%m-%dT%H:%M:%S");
}

EnvioStore _state(Canal canal, const fs::path& data_dir) {
    const auto d = definicao(canal);
    return {abrir(data_dir / d.arquivo,
                  fmt::format("CREATE TABLE IF NOT EXISTS enviados (empresa INT, bol_id INT, {} "
                              "TEXT, ts TEXT, PRIMARY KEY (empresa, bol_id))",
                              d.coluna)),
            canal};
}

bool ja_enviado(EnvioStore& st, std::int64_t emp, std::int64_t bid) {
    return executar(st.db.get(), "SELECT COUNT(*) FROM enviados WHERE empresa = ? AND bol_id = ?",
                    {emp, bid}) > 0;
}

void marca(EnvioStore& st, std::int64_t emp, std::int64_t bid, std::string_view contato) {
    const auto sql =
        fmt::format("INSERT OR REPLACE INTO enviados (empresa, bol_id, {}, ts) VALUES (?, ?, ?, ?)",
                    definicao(st.canal).coluna);
    const auto ts = _ts(common::local_now());
    executar(st.db.get(), sql.c_str(), {emp, bid, contato, std::string_view(ts)});
}

int enviados_hoje(EnvioStore& st) {
    const auto dia = hoje();
    return static_cast<int>(executar(st.db.get(),
                                     "SELECT COUNT(*) FROM enviados WHERE substr(ts, 1, 10) = ?",
                                     {std::string_view(dia)}));
}

LembretesStore _state_lembretes(const fs::path& data_dir) {
    return {abrir(data_dir / "lembretes_cobranca.sqlite",
                  "CREATE TABLE IF NOT EXISTS enviados (empresa INT, bol_id INT, estagio INT, "
                  "canal TEXT, ts TEXT, PRIMARY KEY (empresa, bol_id, estagio, canal))"),
            nullptr};
}

bool ja(LembretesStore& st, std::int64_t emp, std::int64_t bid, int estagio,
        std::string_view canal) {
    sqlite3* db = st.db.get();
    if (!st.consulta_ja) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT 1 FROM enviados WHERE empresa = ? AND bol_id = ? AND "
                               "estagio = ? AND canal = ?",
                               -1, &s, nullptr) != SQLITE_OK) {
            falha(db);
        }
        st.consulta_ja.reset(s);
    }
    sqlite3_stmt* s = st.consulta_ja.get();
    sqlite3_reset(s);
    if (sqlite3_bind_int64(s, 1, emp) != SQLITE_OK || sqlite3_bind_int64(s, 2, bid) != SQLITE_OK ||
        sqlite3_bind_int(s, 3, estagio) != SQLITE_OK ||
        sqlite3_bind_text(s, 4, canal.data(), static_cast<int>(canal.size()), SQLITE_TRANSIENT) !=
            SQLITE_OK) {
        falha(db);
    }
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) falha(db);
    const bool achou = rc == SQLITE_ROW;
    sqlite3_reset(s);  // no read transaction is left open between calls
    return achou;
}

void marca(LembretesStore& st, std::int64_t emp, std::int64_t bid, int estagio,
           std::string_view canal) {
    const auto ts = _ts(common::local_now());
    executar(st.db.get(),
             "INSERT OR REPLACE INTO enviados (empresa, bol_id, estagio, canal, ts) VALUES (?, ?, "
             "?, ?, ?)",
             {emp, bid, std::int64_t{estagio}, canal, std::string_view(ts)});
}

int enviados_hoje(LembretesStore& st, std::string_view canal) {
    const auto dia = hoje();
    return static_cast<int>(executar(
        st.db.get(), "SELECT COUNT(*) FROM enviados WHERE canal = ? AND substr(ts, 1, 10) = ?",
        {canal, std::string_view(dia)}));
}

LeituraLembretes::LeituraLembretes(LembretesStore& st) : st_(st) {
    executar(st_.db.get(), "BEGIN");
}

LeituraLembretes::~LeituraLembretes() {
    if (st_.consulta_ja) sqlite3_reset(st_.consulta_ja.get());
    sqlite3_exec(st_.db.get(), "COMMIT", nullptr, nullptr, nullptr);
}

}  // namespace tervane::notify
