// SQLite, loaded when the send records are first opened.
#include <sqlite3.h>

#include "platform/tardia.h"

namespace {
constexpr const char* BIBLIOTECA = "libsqlite3.so.0";
}

TERVANE_TARDIA(BIBLIOTECA, int, sqlite3_open_v2,
               (const char* arquivo, sqlite3** db, int flags, const char* vfs),
               (arquivo, db, flags, vfs))
TERVANE_TARDIA(BIBLIOTECA, int, sqlite3_close_v2, (sqlite3 * db), (db))
TERVANE_TARDIA(BIBLIOTECA, int, sqlite3_busy_timeout, (sqlite3 * db, int ms), (db, ms))
TERVANE_TARDIA(BIBLIOTECA, const char*, sqlite3_errmsg, (sqlite3 * db), (db))
TERVANE_TARDIA(BIBLIOTECA, sqlite3_filename, sqlite3_db_filename, (sqlite3 * db, const char* nome),
               (db, nome))
TERVANE_TARDIA(BIBLIOTECA, int, sqlite3_exec,
               (sqlite3 * db, const char* sql, int (*cb)(void*, int, char**, char**), void* dados,
                char** erro),
               (db, sql, cb, dados, erro))
TERVANE_TARDIA(BIBLIOTECA, int, sqlite3_prepare_v2,
               (sqlite3 * db, const char* sql, int n, sqlite3_stmt** st, const char** resto),
               (db, sql, n, st, resto))
TERVANE_TARDIA(BIBLIOTECA, int, sqlite3_step, (sqlite3_stmt * st), (st))
TERVANE_TARDIA(BIBLIOTECA, int, sqlite3_reset, (sqlite3_stmt * st), (st))
TERVANE_TARDIA(BIBLIOTECA, int, sqlite3_finalize, (sqlite3_stmt * st), (st))
TERVANE_TARDIA(BIBLIOTECA, int, sqlite3_bind_int, (sqlite3_stmt * st, int i, int v), (st, i, v))
TERVANE_TARDIA(BIBLIOTECA, int, sqlite3_bind_int64, (sqlite3_stmt * st, int i, sqlite3_int64 v),
               (st, i, v))
TERVANE_TARDIA(BIBLIOTECA, int, sqlite3_bind_text,
               (sqlite3_stmt * st, int i, const char* v, int n, void (*destino)(void*)),
               (st, i, v, n, destino))
TERVANE_TARDIA(BIBLIOTECA, sqlite3_int64, sqlite3_column_int64, (sqlite3_stmt * st, int i), (st, i))
TERVANE_TARDIA(BIBLIOTECA, int, sqlite3_column_count, (sqlite3_stmt * st), (st))
TERVANE_TARDIA(BIBLIOTECA, const unsigned char*, sqlite3_column_text, (sqlite3_stmt * st, int i),
               (st, i))
