#include "notify/envio_store.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "common/files.h"
#include "notify/sqlite_arquivo.h"

namespace tervane::notify {
namespace {

using namespace sqlite;

namespace fs = std::filesystem;

struct Definicao {
    const char* arquivo;
    const char* coluna;
};

constexpr Definicao definicao(Canal c) {
    return c == Canal::email ? Definicao{"email_cobranca.sqlite", "email"}
                             : Definicao{"wa_cobranca.sqlite", "phone"};
}

std::string hoje() {
    return common::iso(common::local_today());
}

template <class F>
void marcando(F&& passos) {
    try {
        passos();
    } catch (const std::exception& e) {
        throw ErroMarca(e.what());
    }
}

constexpr const char* LEMBRETES_TABELA =
    "CREATE TABLE enviados (empresa INT, bol_id INT, estagio INT, canal TEXT, ts TEXT, "
    "cliente TEXT NOT NULL DEFAULT '', PRIMARY KEY (cliente, empresa, bol_id, estagio, canal))";
constexpr const char* LEMBRETES_PENDENTES =
    "CREATE TABLE IF NOT EXISTS pendentes (cliente TEXT, empresa INT, bol_id INT, estagio INT, "
    "canal TEXT, destino TEXT, ts TEXT, PRIMARY KEY (cliente, empresa, bol_id, estagio, canal))";

bool lembretes_atual(sqlite3* db) {
    return tem_tabela(db, "enviados") && tem_coluna(db, "enviados", "cliente") &&
           tem_tabela(db, "pendentes");
}

// A store of before the client was recorded keeps its rows, with an empty client.
void lembretes_criar(sqlite3* db) {
    if (!tem_tabela(db, "enviados")) {
        executar(db, LEMBRETES_TABELA);
    } else if (!tem_coluna(db, "enviados", "cliente")) {
        executar(db, "ALTER TABLE enviados RENAME TO enviados_antigo");
        executar(db, LEMBRETES_TABELA);
        executar(db,
                 "INSERT OR REPLACE INTO enviados (empresa, bol_id, estagio, canal, ts, cliente) "
                 "SELECT empresa, bol_id, estagio, canal, ts, '' FROM enviados_antigo");
        executar(db, "DROP TABLE enviados_antigo");
    }
    executar(db, LEMBRETES_PENDENTES);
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
    const auto atual = [](sqlite3* db) {
        return tem_tabela(db, "enviados") && tem_tabela(db, "pendentes");
    };
    const auto criar = [&](sqlite3* db) {
        // Only when missing: an existing table is never altered.
        executar(db, fmt::format("CREATE TABLE IF NOT EXISTS enviados (empresa INT, bol_id INT, "
                                 "{} TEXT, ts TEXT, PRIMARY KEY (empresa, bol_id))",
                                 d.coluna)
                         .c_str());
        executar(db,
                 "CREATE TABLE IF NOT EXISTS pendentes (empresa INT, bol_id INT, contato TEXT, "
                 "destino TEXT, ts TEXT, PRIMARY KEY (empresa, bol_id))");
    };
    return {abrir(data_dir / d.arquivo, atual, criar), canal};
}

bool ja_enviado(EnvioStore& st, std::int64_t emp, std::int64_t bid) {
    return executar(st.db.get(),
                    "SELECT (SELECT COUNT(*) FROM enviados WHERE empresa = ?1 AND bol_id = ?2) + "
                    "(SELECT COUNT(*) FROM pendentes WHERE empresa = ?1 AND bol_id = ?2)",
                    {emp, bid}) > 0;
}

void intencao(EnvioStore& st, std::int64_t emp, std::int64_t bid, std::string_view contato,
              std::string_view destino) {
    const auto ts = _ts(common::local_now());
    executar(st.db.get(),
             "INSERT OR REPLACE INTO pendentes (empresa, bol_id, contato, destino, ts) VALUES (?, "
             "?, ?, ?, ?)",
             {emp, bid, contato, destino, std::string_view(ts)});
}

void marca(EnvioStore& st, std::int64_t emp, std::int64_t bid, std::string_view contato) {
    const auto sql =
        fmt::format("INSERT OR REPLACE INTO enviados (empresa, bol_id, {}, ts) VALUES (?, ?, ?, ?)",
                    definicao(st.canal).coluna);
    const auto ts = _ts(common::local_now());
    sqlite3* db = st.db.get();
    marcando([&] {
        transacao(db, [&] {
            executar(db, sql.c_str(), {emp, bid, contato, std::string_view(ts)});
            executar(db, "DELETE FROM pendentes WHERE empresa = ? AND bol_id = ?", {emp, bid});
        });
    });
}

void desiste(EnvioStore& st, std::int64_t emp, std::int64_t bid) {
    executar(st.db.get(), "DELETE FROM pendentes WHERE empresa = ? AND bol_id = ?", {emp, bid});
}

std::vector<Pendente> pendentes(EnvioStore& st) {
    std::vector<Pendente> out;
    for (const auto& l :
         linhas(st.db.get(),
                "SELECT empresa, bol_id, contato, destino, ts FROM pendentes ORDER BY ts", {})) {
        out.push_back({std::stoll(l[0]), std::stoll(l[1]), 0, "", l[2], l[3], l[4]});
    }
    return out;
}

int enviados_hoje(EnvioStore& st) {
    const auto dia = hoje();
    return static_cast<int>(
        executar(st.db.get(),
                 "SELECT (SELECT COUNT(*) FROM enviados WHERE substr(ts, 1, 10) = ?1) + "
                 "(SELECT COUNT(*) FROM pendentes WHERE substr(ts, 1, 10) = ?1)",
                 {std::string_view(dia)}));
}

LembretesStore _state_lembretes(const fs::path& data_dir, std::string cliente) {
    return {abrir(data_dir / "lembretes_cobranca.sqlite", lembretes_atual, lembretes_criar),
            std::move(cliente), nullptr};
}

bool ja(LembretesStore& st, std::int64_t emp, std::int64_t bid, int estagio,
        std::string_view canal) {
    sqlite3* db = st.db.get();
    if (!st.consulta_ja) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(
                db,
                "SELECT 1 FROM enviados WHERE cliente IN (?1, '') AND empresa = ?2 AND bol_id = ?3 "
                "AND estagio = ?4 AND canal = ?5 UNION ALL SELECT 1 FROM pendentes WHERE cliente "
                "= ?1 AND empresa = ?2 AND bol_id = ?3 AND estagio = ?4 AND canal = ?5",
                -1, &s, nullptr) != SQLITE_OK) {
            falha(db);
        }
        st.consulta_ja.reset(s);
    }
    sqlite3_stmt* s = st.consulta_ja.get();
    sqlite3_reset(s);
    if (sqlite3_bind_text(s, 1, st.cliente.data(), static_cast<int>(st.cliente.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK ||
        sqlite3_bind_int64(s, 2, emp) != SQLITE_OK || sqlite3_bind_int64(s, 3, bid) != SQLITE_OK ||
        sqlite3_bind_int(s, 4, estagio) != SQLITE_OK ||
        sqlite3_bind_text(s, 5, canal.data(), static_cast<int>(canal.size()), SQLITE_TRANSIENT) !=
            SQLITE_OK) {
        falha(db);
    }
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) falha(db);
    const bool achou = rc == SQLITE_ROW;
    sqlite3_reset(s);  // no read transaction is left open between calls
    return achou;
}

void intencao(LembretesStore& st, std::int64_t emp, std::int64_t bid, int estagio,
              std::string_view canal, std::string_view destino) {
    const auto ts = _ts(common::local_now());
    executar(st.db.get(),
             "INSERT OR REPLACE INTO pendentes (cliente, empresa, bol_id, estagio, canal, destino, "
             "ts) VALUES (?, ?, ?, ?, ?, ?, ?)",
             {std::string_view(st.cliente), emp, bid, std::int64_t{estagio}, canal, destino,
              std::string_view(ts)});
}

void marca(LembretesStore& st, std::int64_t emp, std::int64_t bid, int estagio,
           std::string_view canal) {
    const auto ts = _ts(common::local_now());
    sqlite3* db = st.db.get();
    const std::vector<Param> chave{std::string_view(st.cliente), emp, bid, std::int64_t{estagio},
                                   canal};
    marcando([&] {
        transacao(db, [&] {
            executar(db,
                     "INSERT OR REPLACE INTO enviados (cliente, empresa, bol_id, estagio, canal, "
                     "ts) VALUES (?, ?, ?, ?, ?, ?)",
                     {std::string_view(st.cliente), emp, bid, std::int64_t{estagio}, canal,
                      std::string_view(ts)});
            executar(db,
                     "DELETE FROM pendentes WHERE cliente = ? AND empresa = ? AND bol_id = ? AND "
                     "estagio = ? AND canal = ?",
                     chave);
        });
    });
}

void desiste(LembretesStore& st, std::int64_t emp, std::int64_t bid, int estagio,
             std::string_view canal) {
    executar(st.db.get(),
             "DELETE FROM pendentes WHERE cliente = ? AND empresa = ? AND bol_id = ? AND estagio "
             "= ? AND canal = ?",
             {std::string_view(st.cliente), emp, bid, std::int64_t{estagio}, canal});
}

std::vector<Pendente> pendentes(LembretesStore& st) {
    std::vector<Pendente> out;
    for (const auto& l : linhas(st.db.get(),
                                "SELECT empresa, bol_id, estagio, canal, destino, ts FROM "
                                "pendentes WHERE cliente = ? ORDER BY ts",
                                {std::string_view(st.cliente)})) {
        out.push_back({std::stoll(l[0]), std::stoll(l[1]), std::stoi(l[2]), l[3], "", l[4], l[5]});
    }
    return out;
}

int enviados_hoje(LembretesStore& st, std::string_view canal) {
    const auto dia = hoje();
    return static_cast<int>(executar(
        st.db.get(),
        "SELECT (SELECT COUNT(*) FROM enviados WHERE canal = ?1 AND substr(ts, 1, 10) = ?2) + "
        "(SELECT COUNT(*) FROM pendentes WHERE canal = ?1 AND substr(ts, 1, 10) = ?2)",
        {canal, std::string_view(dia)}));
}

bool Lembrados::contains(const ChaveLembrete& k) const {
    return std::binary_search(chaves.begin(), chaves.end(), k);
}

Lembrados ja_lembrados(LembretesStore& st) {
    sqlite3* db = st.db.get();
    Stmt s;
    // The rows `ja` would find; one statement is one read of the file. `ja` binds whole
    // numbers: a null or any other kind of value in these columns never matches.
    preparar(db, s,
             "SELECT empresa, bol_id, estagio, canal = 'whatsapp' FROM (SELECT empresa, bol_id, "
             "estagio, canal FROM enviados WHERE cliente IN (?1, '') UNION ALL SELECT empresa, "
             "bol_id, estagio, canal FROM pendentes WHERE cliente = ?1) WHERE canal IN ('email', "
             "'whatsapp') AND typeof(empresa) = 'integer' AND typeof(bol_id) = 'integer' AND "
             "typeof(estagio) = 'integer' AND estagio BETWEEN -2147483648 AND 2147483647",
             {std::string_view(st.cliente)});
    Lembrados out;
    for (;;) {
        const int rc = sqlite3_step(s.s);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) falha(db);
        out.chaves.push_back({sqlite3_column_int64(s.s, 0), sqlite3_column_int64(s.s, 1),
                              static_cast<int>(sqlite3_column_int64(s.s, 2)),
                              sqlite3_column_int64(s.s, 3) ? Canal::whatsapp : Canal::email});
    }
    std::sort(out.chaves.begin(), out.chaves.end());
    return out;
}

}  // namespace tervane::notify
