#pragma once
// The SQLite files of the data folder: opened with a 5-second wait for another process's
// lock, statements with bound values, write transactions.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "notify/envio_store.h"

namespace tervane::notify::sqlite {

constexpr int ESPERA_LOCK_MS = 5000;

using Param = std::variant<std::int64_t, std::string_view>;

// Throws SQLite's message, naming the file so a damaged one can be found and moved aside.
[[noreturn]] void falha(sqlite3* db);

struct Stmt {
    sqlite3_stmt* s = nullptr;
    Stmt() = default;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt() { sqlite3_finalize(s); }
};

void preparar(sqlite3* db, Stmt& st, const char* sql, const std::vector<Param>& params);
// Runs one statement to its end; the first column of its last row, when it has one.
std::int64_t executar(sqlite3* db, const char* sql, const std::vector<Param>& params = {});
// Rows of a query, each column as text (an empty text for null).
std::vector<std::vector<std::string>> linhas(sqlite3* db, const char* sql,
                                             const std::vector<Param>& params);

// One write transaction; rolled back when any step fails.
template <class F>
void transacao(sqlite3* db, F&& passos) {
    executar(db, "BEGIN IMMEDIATE");
    try {
        passos();
        executar(db, "COMMIT");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

bool tem_tabela(sqlite3* db, const char* nome);
bool tem_coluna(sqlite3* db, const char* tabela, const char* coluna);

// Opens (creating when missing) the file. Throws std::runtime_error naming it.
Sqlite abrir_arquivo(const std::filesystem::path& arquivo);

// What a store needs: `atual` tells whether the file already has it, `criar` makes it (in
// one transaction, checked again inside it, since another process may open the file too).
template <class Atual, class Criar>
Sqlite abrir(const std::filesystem::path& arquivo, Atual&& atual, Criar&& criar) {
    Sqlite db = abrir_arquivo(arquivo);
    if (!atual(db.get())) {
        transacao(db.get(), [&] {
            if (!atual(db.get())) criar(db.get());
        });
    }
    return db;
}

}  // namespace tervane::notify::sqlite
