#pragma once
// A client's ERP database: connection parameters and a small statement API over Firebird.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/clock.h"
#include "common/decimal.h"
#include "common/json_text.h"

namespace tervane::erp {

using common::Date;
using common::DateTime;
using common::Decimal;
using common::Json;

// A bound parameter or a column value. Null is std::monostate; text is UTF-8.
using Value = std::variant<std::monostate, std::string, std::int64_t, Decimal, Date, DateTime>;
using Row = std::vector<Value>;

inline bool is_null(const Value& v) {
    return std::holds_alternative<std::monostate>(v);
}
// Text of a value as the cycles read it: "" for null, digits for numbers, ISO for dates.
std::string text(const Value& v);
// An integer column's value; 0 for null.
std::int64_t integer(const Value& v);
// A money or number column's value (numeric text included); none for null or other kinds.
std::optional<Decimal> decimal(const Value& v);

struct Conexao {
    std::string host, database, user, password;
    bool operator==(const Conexao&) const = default;
};

// Host, database, user and password of a Cliente, completed from its Backup.ini.
Conexao conexao_cliente(const Json& cli);

// The client library every connection loads; set at start from FBCLIENT. Never set: the
// system install's copy (platform::fbclient_system).
void set_fbclient(const std::filesystem::path& path);
std::filesystem::path fbclient();
// The library was named where this process may not take it from: every connection through the
// process's library then fails with `motivo`, and nothing is loaded.
void recusar_fbclient(std::string motivo);

// One open connection with its own transaction (read committed, waiting on locks), started
// by the first statement after opening, commit or rollback. Errors carry the driver's text.
// Placeholders are "?"; text is WIN1252 on the wire.
class Connection {
public:
    Connection(Connection&&) noexcept;
    Connection& operator=(Connection&&) noexcept;
    ~Connection();  // closes; uncommitted work is rolled back

    // Rows in select-list order: null, text (CHAR without its padding, text blobs), int64
    // (SMALLINT, INTEGER, BIGINT), Decimal (NUMERIC, DECIMAL, DOUBLE, FLOAT), Date, DateTime
    // (TIMESTAMP). RETURNING gives its one row. A Decimal bound to a NUMERIC placeholder is
    // rounded half to even to its scale.
    std::vector<Row> query(std::string_view sql, const std::vector<Value>& params = {});
    // The same rows one at a time, as they are fetched: a long result is never held whole.
    void each(std::string_view sql, const std::vector<Value>& params,
              const std::function<void(Row&&)>& por_linha);
    // Runs a statement that returns no rows; the number of rows it changed.
    std::int64_t execute(std::string_view sql, const std::vector<Value>& params = {});
    // Prepares and runs a statement in one exchange with the server, for the single write of a
    // short connection. Placeholders take the types of the values bound (text as WIN1252
    // VARCHAR, int64 as BIGINT, a Decimal with its own places; a null as text) and the server
    // converts them. The statement's one output row, if it has one (an EXECUTE BLOCK's
    // RETURNS ending in SUSPEND), is read as `inteiros` BIGINT columns; none gives an empty row.
    Row execute_immediate(std::string_view sql, const std::vector<Value>& params,
                          unsigned inteiros = 0);
    // Both leave the connection open for more work.
    void commit();
    void rollback();
    // Rolls back what is not committed; never throws. Any later use throws.
    void close() noexcept;

    struct Impl;

private:
    explicit Connection(std::unique_ptr<Impl> impl);
    Impl& impl();
    friend Connection connect(const Conexao& c, const std::filesystem::path& biblioteca);
    std::unique_ptr<Impl> impl_;
};

// A connection that could not be made. what() carries both texts, for logs and the command
// line; `curta` is one short line for the user: host not answering (also after the connect
// time-out of ESPERA_CONEXAO seconds), login refused, database file not found, client library
// missing, or the start of the client's own text.
class ErroConexao : public std::runtime_error {
public:
    ErroConexao(std::string curta, const std::string& original);
    const std::string& curta() const { return curta_; }

private:
    std::string curta_;
};

constexpr int ESPERA_CONEXAO = 10;  // seconds
// Longest wait for one answer of the server (a statement, a row, a commit), in seconds; past
// it the connection is aborted and the call throws ErroConexao "ERP não responde".
constexpr int ESPERA_RESPOSTA = 60;

// Port 3050, character set WIN1252, the connect time-out ESPERA_CONEXAO. Throws ErroConexao.
Connection connect(const Conexao& c);
// The same through a given client library, as the configuration window tests typed values.
Connection connect(const Conexao& c, const std::filesystem::path& biblioteca);
inline Connection db(const Json& cli) {
    return connect(conexao_cliente(cli));
}

}  // namespace tervane::erp
