#include "notify/sqlite_arquivo.h"

#include <fmt/format.h>

#include <stdexcept>

#include "common/files.h"

namespace tervane::notify::sqlite {

void falha(sqlite3* db) {
    const char* arquivo = db ? sqlite3_db_filename(db, "main") : nullptr;
    throw std::runtime_error(fmt::format("{}: {}", arquivo && *arquivo ? arquivo : "sqlite",
                                         db ? sqlite3_errmsg(db) : "sem memoria"));
}

void preparar(sqlite3* db, Stmt& st, const char* sql, const std::vector<Param>& params) {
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
}

std::int64_t executar(sqlite3* db, const char* sql, const std::vector<Param>& params) {
    Stmt st;
    preparar(db, st, sql, params);
    std::int64_t valor = 0;
    for (;;) {
        const int rc = sqlite3_step(st.s);
        if (rc == SQLITE_DONE) return valor;
        if (rc != SQLITE_ROW) falha(db);
        valor = sqlite3_column_int64(st.s, 0);
    }
}

std::vector<std::vector<std::string>> linhas(sqlite3* db, const char* sql,
                                             const std::vector<Param>& params) {
    Stmt st;
    preparar(db, st, sql, params);
    std::vector<std::vector<std::string>> out;
    for (;;) {
        const int rc = sqlite3_step(st.s);
        if (rc == SQLITE_DONE) return out;
        if (rc != SQLITE_ROW) falha(db);
        auto& linha = out.emplace_back();
        for (int c = 0; c < sqlite3_column_count(st.s); ++c) {
            const auto* t = sqlite3_column_text(st.s, c);
            linha.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
        }
    }
}

bool tem_tabela(sqlite3* db, const char* nome) {
    return executar(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?",
                    {std::string_view(nome)}) > 0;
}

bool tem_coluna(sqlite3* db, const char* tabela, const char* coluna) {
    return executar(db, "SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ?",
                    {std::string_view(tabela), std::string_view(coluna)}) > 0;
}

Sqlite abrir_arquivo(const std::filesystem::path& arquivo) {
    sqlite3* bruto = nullptr;
    const int rc = sqlite3_open_v2(common::utf8_name(arquivo).c_str(), &bruto,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Sqlite db(bruto);
    if (rc != SQLITE_OK) {
        throw std::runtime_error(fmt::format("{}: {}", common::utf8_name(arquivo),
                                             bruto ? sqlite3_errmsg(bruto) : "sem memoria"));
    }
    sqlite3_busy_timeout(db.get(), ESPERA_LOCK_MS);
    return db;
}

}  // namespace tervane::notify::sqlite
