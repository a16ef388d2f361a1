#include <fmt/format.h>
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <chrono>
#include <filesystem>
#include <optional>
#include <random>

#include "banco_teste.h"
#include "common/files.h"
#include "erp/db.h"
#include "platform/program_dir.h"

using namespace tervane::erp;
using tervane::common::parse_decimal;
using tervane::erp::teste::BancoTeste;
namespace fs = std::filesystem;

namespace tervane::common {
void PrintTo(const Date& d, std::ostream* os) {
    *os << iso(d);
}
void PrintTo(const DateTime& t, std::ostream* os) {
    *os << format_time(t, "%Y-%m-%d %H:%M:%S.%f");
}
}  // namespace tervane::common

namespace {

Decimal dec(const char* s) {
    return *parse_decimal(s);
}

std::string erro(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    ADD_FAILURE() << "no error";
    return {};
}

bool contains(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}

class Db : public ::testing::Test {
protected:
    Connection abrir() { return connect(banco_.conexao()); }
    Value um(Connection& c, std::string_view sql, const std::vector<Value>& params = {}) {
        const auto rows = c.query(sql, params);
        EXPECT_EQ(rows.size(), 1u) << sql;
        return rows.empty() || rows[0].empty() ? Value{} : rows[0][0];
    }
    std::int64_t contar(std::string_view table) {
        Connection c = abrir();
        return std::get<std::int64_t>(um(c, fmt::format("select count(*) from {}", table)));
    }

    BancoTeste banco_;
};

}  // namespace

TEST_F(Db, ConnectsWithTheClientsOwnKeys) {
    const Conexao k = banco_.conexao();
    const Json cli = {
        {"host", k.host}, {"database", k.database}, {"user", k.user}, {"password", k.password}};
    Connection c = db(cli);
    EXPECT_EQ(std::get<std::int64_t>(um(c, "select count(*) from TB_BOLETO")), 0);
}

// The server's list of attachments names this program and its process, each time.
TEST_F(Db, ServerSeesTheProgramAndItsProcess) {
    for (int vez = 0; vez < 2; ++vez) {
        Connection c = abrir();
        const auto rows = c.query(
            "select MON$REMOTE_PROCESS, MON$REMOTE_PID from MON$ATTACHMENTS "
            "where MON$ATTACHMENT_ID = CURRENT_CONNECTION");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(text(rows[0][0]), std::string(reinterpret_cast<const char*>(
                                        tervane::platform::program_file().u8string().c_str())));
        EXPECT_GT(integer(rows[0][1]), 0);
    }
}

TEST_F(Db, ConnectsThroughBackupIniWithItsOwnDatabaseAndPort3050) {
    const fs::path dir = fs::path(banco_.path()).parent_path();
    const fs::path ini =
        fs::temp_directory_path() / ("Backup-" + fs::path(banco_.path()).stem().string() + ".ini");
    // No Host: localhost. The port written here and the file's database are not used.
    tervane::common::write_file(
        ini, "[Banco]\r\nPort=3999\r\nusername=SYSDBA\r\nPassword=" + teste::senha_sysdba() +
                 "\r\nDatabase=/nao/existe.fdb\r\n");
    Connection c = db({{"backup_ini", ini.string()}, {"database", banco_.path()}});
    EXPECT_EQ(um(c,
                 "select trim(mon$remote_protocol) from mon$attachments "
                 "where mon$attachment_id = current_connection"),
              Value(std::string("TCPv4")));
    EXPECT_EQ(um(c, "select rdb$get_context('SYSTEM', 'DB_NAME') from rdb$database"),
              Value(banco_.path()));
    fs::remove(ini);
}

TEST_F(Db, TextIsWin1252InTheDatabaseAndUtf8Here) {
    const std::string nome = "ação São João";
    {
        Connection c = abrir();
        c.execute("insert into TB_EMPRESA (EMP_ID, EMP_FANTASIA) values (?, ?)",
                  {std::int64_t{1}, nome});
        c.commit();
    }
    banco_.isql("insert into TB_EMPRESA (EMP_ID, EMP_FANTASIA) values (2, 'Cotação “nº 5” €');");
    Connection c = abrir();
    const auto rows = c.query(
        "select EMP_FANTASIA, octet_length(EMP_FANTASIA), ascii_val(substring(EMP_FANTASIA "
        "from 2 for 1)) from TB_EMPRESA order by EMP_ID");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (Row{nome, std::int64_t{13}, std::int64_t{0xE7}}));
    EXPECT_EQ(rows[1][0], Value(std::string("Cotação “nº 5” €")));
    EXPECT_EQ(um(c, "select EMP_ID from TB_EMPRESA where EMP_FANTASIA = ?", {nome}),
              Value(std::int64_t{1}));
    EXPECT_TRUE(contains(
        erro([&] { c.execute("update TB_EMPRESA set EMP_FANTASIA = ?", {"Łódź"}); }), "U+0141"));
}

TEST_F(Db, CharLosesOnlyItsPadding) {
    Connection c = abrir();
    EXPECT_EQ(um(c, "select cast(? as char(6)) from rdb$database", {"  ab"}),
              Value(std::string("  ab")));
    EXPECT_EQ(um(c, "select cast(? as varchar(6)) from rdb$database", {"ab  "}),
              Value(std::string("ab  ")));
    EXPECT_EQ(um(c, "select cast(? as char(3)) from rdb$database", {""}), Value(std::string()));
}

TEST_F(Db, BoletoValuesRoundTrip) {
    const Row row = {std::int64_t{7},   std::int64_t{2147483647},
                     std::string("E"),  dec("12345678901.23"),
                     Date{2024, 2, 29}, DateTime{{2023, 12, 31}, 23, 59, 58, 123400},
                     Value{},           std::string("Rua São João, 1")};
    {
        Connection c = abrir();
        EXPECT_EQ(c.execute("insert into TB_BOLETO (BOL_EMPRESA, BOL_ID, BOL_STATUS, "
                            "BOL_VALOR_DOCUMENTO, BOL_DT_VENCIMENTO, BOL_DT_LANCAMENTO, "
                            "BOL_DT_BAIXA, BOL_SACADO_ENDERECO) values (?, ?, ?, ?, ?, ?, ?, ?)",
                            row),
                  1);
        c.commit();
    }
    Connection c = abrir();
    const auto rows = c.query(
        "select BOL_EMPRESA, BOL_ID, BOL_STATUS, BOL_VALOR_DOCUMENTO, BOL_DT_VENCIMENTO, "
        "BOL_DT_LANCAMENTO, BOL_DT_BAIXA, BOL_SACADO_ENDERECO from TB_BOLETO");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], row);
    EXPECT_EQ(text(rows[0][3]), "12345678901.23");
    EXPECT_EQ(um(c, "select cast(BOL_VALOR_DOCUMENTO as varchar(30)) from TB_BOLETO"),
              Value(std::string("12345678901.23")));
}

TEST_F(Db, EachKindOfValue) {
    struct Case {
        const char* sql;
        Value in, out;
    } cases[] = {
        {"cast(? as smallint)", std::int64_t{-32768}, std::int64_t{-32768}},
        {"cast(? as bigint)", std::int64_t{9223372036854775807}, std::int64_t{9223372036854775807}},
        {"cast(? as numeric(15,2))", dec("-0.01"), dec("-0.01")},
        {"cast(? as numeric(18,4))", dec("-99999999999999.9999"), dec("-99999999999999.9999")},
        {"cast(? as numeric(4,1))", dec("-123.4"), dec("-123.4")},
        // More places than the column holds: cents half to even.
        {"cast(? as numeric(15,2))", dec("1.005"), dec("1.00")},
        {"cast(? as numeric(15,2))", dec("1.015"), dec("1.02")},
        {"cast(? as numeric(15,2))", std::int64_t{5}, dec("5")},
        {"cast(? as numeric(15,2))", std::string("3.10"), dec("3.1")},
        {"cast(? as double precision)", dec("0.1"), dec("0.1")},
        {"cast(? as float)", dec("1.1"), dec("1.1")},
        {"cast(? as integer)", dec("42"), std::int64_t{42}},
        {"cast(? as date)", Date{1, 1, 1}, Date{1, 1, 1}},
        {"cast(? as date)", Date{9999, 12, 31}, Date{9999, 12, 31}},
        {"cast(? as date)", DateTime{{2024, 5, 6}, 10, 0, 0, 0}, Date{2024, 5, 6}},
        {"cast(? as timestamp)", Date{2024, 5, 6}, DateTime{{2024, 5, 6}, 0, 0, 0, 0}},
        // Firebird keeps tenths of milliseconds.
        {"cast(? as timestamp)", DateTime{{2024, 5, 6}, 7, 8, 9, 123456},
         DateTime{{2024, 5, 6}, 7, 8, 9, 123400}},
        {"cast(? as varchar(10))", Value{}, Value{}},
        {"cast(? as integer)", Value{}, Value{}},
        {"cast(? as numeric(15,2))", Value{}, Value{}},
        {"cast(? as date)", Value{}, Value{}},
        {"cast(? as varchar(20))", std::string(""), std::string("")},
        {"cast(? as blob sub_type text)", std::string("ação\nlonga"), std::string("ação\nlonga")},
        {"cast(? as varchar(10))", std::int64_t{-12}, std::string("-12")},
    };
    Connection c = abrir();
    for (const auto& k : cases) {
        EXPECT_EQ(um(c, std::string("select ") + k.sql + " from rdb$database", {k.in}), k.out)
            << k.sql << " <- " << text(k.in);
    }
}

TEST_F(Db, TextBlobsRoundTripInTheirOwnCharacterSet) {
    Connection c = abrir();
    c.execute(
        "create table NOTAS (N integer, T blob sub_type text, U blob sub_type text "
        "character set UTF8)");
    c.commit();
    std::string longo;
    for (int i = 0; i < 5000; ++i) longo += "Linha nº " + std::to_string(i) + "\n";
    c.execute("insert into NOTAS values (1, ?, ?)", {longo, std::string("ação")});
    c.commit();
    banco_.isql("insert into NOTAS values (2, 'São', 'João');");
    EXPECT_EQ(c.query("select T, U, octet_length(U) from NOTAS order by N"),
              (std::vector<Row>{{longo, std::string("ação"), std::int64_t{6}},
                                {std::string("São"), std::string("João"), std::int64_t{5}}}));
}

TEST_F(Db, BadValuesAreClearErrors) {
    Connection c = abrir();
    const std::string sql = "select cast(? as numeric(18,2)) from rdb$database";
    EXPECT_EQ(erro([&] { c.query(sql, {}); }), "a instrução tem 1 parâmetros e recebeu 0");
    EXPECT_TRUE(
        contains(erro([&] { c.query(sql, {dec("123456789012345678")}); }), "fora do alcance"));
    EXPECT_EQ(erro([&] {
                  c.query("select cast(? as date) from rdb$database", {Date{2023, 2, 29}});
              }),
              "data inválida: 2023-02-29");
    EXPECT_TRUE(contains(erro([&] { c.query("select nada from TB_BOLETO"); }), "NADA"));
    EXPECT_TRUE(contains(erro([&] {
                             c.execute(
                                 "insert into TB_EMPRESA (EMP_ID, EMP_FANTASIA) values (1, ?)",
                                 {std::string(101, 'x')});
                         }),
                         "string right truncation"));
    const char* conta = "insert into TB_CONTA_BANCARIA (CBC_EMPRESA, CBC_CONTA) values (1, ?)";
    c.execute(conta, {std::string("São")});
    const std::string dup = erro([&] { c.execute(conta, {std::string("São")}); });
    EXPECT_TRUE(contains(dup, "violation of PRIMARY or UNIQUE KEY")) << dup;
    EXPECT_TRUE(contains(dup, "'São'")) << dup;
    // The connection still works after a failed statement.
    EXPECT_EQ(um(c, "select 1 from rdb$database"), Value(std::int64_t{1}));
}

TEST_F(Db, UpdateCountsTheRowsItChanged) {
    Connection c = abrir();
    for (int id = 1; id <= 3; ++id) {
        c.execute("insert into TB_BOLETO (BOL_EMPRESA, BOL_ID, BOL_STATUS) values (1, ?, 'A')",
                  {std::int64_t{id}});
    }
    const char* sql = "update TB_BOLETO set BOL_STATUS = 'E' where BOL_EMPRESA = 1 and BOL_ID >= ?";
    EXPECT_EQ(c.execute(sql, {std::int64_t{9}}), 0);
    EXPECT_EQ(c.execute(sql, {std::int64_t{3}}), 1);
    EXPECT_EQ(c.execute(sql, {std::int64_t{1}}), 3);
    EXPECT_EQ(c.execute("delete from TB_BOLETO where BOL_ID = ?", {std::int64_t{2}}), 1);
}

TEST_F(Db, ReturningGivesItsRow) {
    Connection c = abrir();
    const auto rows = c.query(
        "insert into TB_EMPRESA (EMP_ID, EMP_FANTASIA) values (?, ?) returning EMP_ID, "
        "EMP_FANTASIA",
        {std::int64_t{5}, std::string("Loja")});
    EXPECT_EQ(rows, (std::vector<Row>{{std::int64_t{5}, std::string("Loja")}}));
}

// One exchange for a whole write: the values take their own types and the server converts them
// to the block's; the block's count comes back, and the work is the transaction's like any other.
TEST_F(Db, ImmediateBlockWritesAndCounts) {
    const std::string bloco =
        "execute block (ID type of column TB_EMPRESA.EMP_ID = ?, "
        "NOME type of column TB_EMPRESA.EMP_FANTASIA = ?) returns (N integer, M bigint) as "
        "begin update TB_EMPRESA set EMP_FANTASIA = :NOME where EMP_ID >= :ID; N = row_count; "
        "M = 7; suspend; end";
    Connection c = abrir();
    for (int id = 1; id <= 3; ++id) {
        c.execute("insert into TB_EMPRESA (EMP_ID) values (?)", {std::int64_t{id}});
    }
    EXPECT_EQ(c.execute_immediate(bloco, {std::int64_t{9}, std::string("x")}, 2),
              (Row{std::int64_t{0}, std::int64_t{7}}));
    EXPECT_EQ(c.execute_immediate(bloco, {std::int64_t{2}, std::string("Açaí")}, 2),
              (Row{std::int64_t{2}, std::int64_t{7}}));
    // A null, and a number given as text, are converted by the server.
    EXPECT_EQ(c.execute_immediate(bloco, {std::string("3"), Value{}}, 2),
              (Row{std::int64_t{1}, std::int64_t{7}}));
    EXPECT_EQ(c.execute_immediate("update TB_EMPRESA set EMP_RAZAO_SOCIAL = ? where EMP_ID = ?",
                                  {std::string("São"), std::int64_t{1}}),
              Row{});
    c.commit();
    EXPECT_EQ(c.query("select EMP_ID, EMP_FANTASIA, EMP_RAZAO_SOCIAL from TB_EMPRESA order by 1"),
              (std::vector<Row>{{std::int64_t{1}, Value{}, std::string("São")},
                                {std::int64_t{2}, std::string("Açaí"), Value{}},
                                {std::int64_t{3}, Value{}, Value{}}}));
    c.execute_immediate(bloco, {std::int64_t{1}, std::string("depois")}, 2);
    c.rollback();
    EXPECT_EQ(text(um(c, "select EMP_FANTASIA from TB_EMPRESA where EMP_ID = 2")), "Açaí");
}

TEST_F(Db, ImmediateRefusalsCarryTheServersText) {
    Connection c = abrir();
    const std::string longo = erro([&] {
        c.execute_immediate(
            "execute block (NOME type of column TB_EMPRESA.EMP_FANTASIA = ?) as begin "
            "insert into TB_EMPRESA (EMP_ID, EMP_FANTASIA) values (1, :NOME); end",
            {std::string(101, 'x')});
    });
    EXPECT_TRUE(contains(longo, "string right truncation")) << longo;
    const std::string contagem = erro([&] {
        c.execute_immediate("update TB_EMPRESA set EMP_FANTASIA = ? where EMP_ID = ?",
                            {std::string("x")});
    });
    EXPECT_TRUE(contains(contagem, "Wrong number of parameters")) << contagem;
    EXPECT_TRUE(contains(erro([&] { c.execute_immediate("update NADA set X = 1", {}); }), "NADA"));
    // The connection still works after a refusal.
    EXPECT_EQ(um(c, "select 1 from rdb$database"), Value(std::int64_t{1}));
}

TEST_F(Db, OnlyCommittedWorkStays) {
    const char* insert = "insert into TB_EMPRESA (EMP_ID) values (?)";
    {
        Connection c = abrir();
        c.execute(insert, {std::int64_t{1}});
    }  // destroyed without commit
    {
        Connection c = abrir();
        c.execute(insert, {std::int64_t{2}});
        c.close();
        c.close();
        EXPECT_EQ(erro([&] { c.execute(insert, {std::int64_t{3}}); }),
                  "a conexão com o banco já foi fechada");
    }
    EXPECT_EQ(contar("TB_EMPRESA"), 0);

    Connection c = abrir();
    c.execute(insert, {std::int64_t{4}});
    c.rollback();
    c.execute(insert, {std::int64_t{5}});
    c.commit();
    c.execute(insert, {std::int64_t{6}});
    c.commit();
    c.execute(insert, {std::int64_t{7}});
    Connection moved = std::move(c);
    moved = abrir();  // the moved-in connection is closed without commit
    EXPECT_EQ(moved.query("select EMP_ID from TB_EMPRESA order by 1"),
              (std::vector<Row>{{std::int64_t{5}}, {std::int64_t{6}}}));
}

TEST_F(Db, ServerRefusalsCarryTheServersText) {
    Conexao k = banco_.conexao();
    k.password = "senha-errada-8431";
    const std::string login = erro([&] { connect(k); });
    EXPECT_TRUE(contains(login, "Your user name and password are not defined")) << login;
    EXPECT_FALSE(contains(login, "senha-errada-8431")) << login;

    k = banco_.conexao();
    k.database = "/tmp/tervane-erp/nao-existe/nada.fdb";
    const std::string missing = erro([&] { connect(k); });
    EXPECT_TRUE(contains(missing, "I/O error")) << missing;
    EXPECT_TRUE(contains(missing, k.database)) << missing;
    EXPECT_FALSE(contains(missing, k.password)) << missing;

    k = banco_.conexao();
    k.host = "127.0.0.2";  // the server listens on 127.0.0.1 only
    const std::string unreachable = erro([&] { connect(k); });
    EXPECT_TRUE(contains(unreachable, "Unable to complete network request to host \"127.0.0.2\""))
        << unreachable;
}

// What the user is shown: one short Portuguese line, the client's own text kept after it.
TEST_F(Db, CommonFailuresAreOneShortLine) {
    const auto curta = [](const Conexao& k, const fs::path& lib) {
        try {
            connect(k, lib);
        } catch (const ErroConexao& e) {
            EXPECT_TRUE(contains(e.what(), e.curta())) << e.what();
            EXPECT_EQ(e.curta().find('\n'), std::string::npos) << e.curta();
            return e.curta();
        }
        ADD_FAILURE() << "connected";
        return std::string();
    };
    const fs::path lib = fbclient();
    Conexao senha = banco_.conexao();
    senha.password = "senha-errada-8431";
    Conexao base = banco_.conexao();
    base.database = "/tmp/tervane-erp/nao-existe/nada.fdb";
    Conexao host = banco_.conexao();
    host.host = "127.0.0.2";
    const std::pair<Conexao, std::string> casos[] = {
        {senha, "usuário ou senha do ERP recusados (SYSDBA)"},
        {base, "banco do ERP não encontrado no servidor: /tmp/tervane-erp/nao-existe/nada.fdb"},
        {host, "servidor do ERP fora do ar ou inacessível (127.0.0.2:3050)"},
    };
    for (const auto& [k, esperado] : casos) EXPECT_EQ(curta(k, lib), esperado);
    EXPECT_EQ(curta(banco_.conexao(), "/nao/existe/libfbclient.so"),
              "biblioteca cliente do Firebird ausente ou inválida (/nao/existe/libfbclient.so)");
}

// A host that takes the connection and never says a word (the kernel completes the
// handshake of a listening socket that nobody reads): given up after the time-out. The port
// is always 3050, so each run takes a loopback address of its own: test runs of other
// checkouts on the same machine may be doing the same.
TEST(Espera, SilentHostIsReportedWithinTheBound) {
    const unsigned n = std::random_device{}();
    const std::string host = fmt::format("127.3.{}.{}", (n >> 8) & 0xff, 1 + n % 254);
    boost::asio::io_context io;
    const boost::asio::ip::tcp::acceptor mudo(io, {boost::asio::ip::make_address(host), 3050});
    const auto ini = std::chrono::steady_clock::now();
    try {
        connect({host, "/x.fdb", "SYSDBA", "x"});
        ADD_FAILURE() << "connected";
    } catch (const ErroConexao& e) {
        EXPECT_EQ(e.curta(), "ERP não responde (" + host + ":3050)");
    }
    const auto s = std::chrono::duration<double>(std::chrono::steady_clock::now() - ini).count();
    EXPECT_GE(s, ESPERA_CONEXAO - 1);
    EXPECT_LT(s, ESPERA_CONEXAO + 5);
}

// A call whose answer does not come (here the server waits on a row another connection holds)
// is given up after the bound: the connection is aborted, nothing of it is committed.
TEST_F(Db, UnansweredCallIsGivenUpAfterTheBound) {
    {
        Connection c = abrir();
        c.execute("insert into TB_EMPRESA (EMP_ID, EMP_FANTASIA) values (77, 'antes')");
        c.commit();
    }
    Connection dono = abrir();
    dono.execute("update TB_EMPRESA set EMP_FANTASIA = 'dono' where EMP_ID = 77");
    Connection preso = abrir();
    const auto ini = std::chrono::steady_clock::now();
    try {
        preso.execute("update TB_EMPRESA set EMP_FANTASIA = 'preso' where EMP_ID = 77");
        ADD_FAILURE() << "no wait";
    } catch (const ErroConexao& e) {
        EXPECT_EQ(e.curta(), "ERP não responde (127.0.0.1:3050)");
    }
    const auto s = std::chrono::duration<double>(std::chrono::steady_clock::now() - ini).count();
    EXPECT_GE(s, ESPERA_RESPOSTA - 1);
    EXPECT_LT(s, ESPERA_RESPOSTA + 10);
    EXPECT_THROW(preso.query("select 1 from RDB$DATABASE"), std::runtime_error);
    dono.rollback();
    Connection c = abrir();
    EXPECT_EQ(text(um(c, "select EMP_FANTASIA from TB_EMPRESA where EMP_ID = 77")), "antes");
}

TEST(FbClient, ChosenLibraryIsTheOneLoaded) {
    EXPECT_EQ(fbclient(), tervane::platform::fbclient_system());
    const fs::path missing = "/nao/existe/libfbclient.so";
    set_fbclient(missing);
    EXPECT_EQ(fbclient(), missing);
    const std::string e = erro([] { connect({"127.0.0.1", "x.fdb", "SYSDBA", "x"}); });
    EXPECT_TRUE(contains(e, missing.string())) << e;
    set_fbclient("libz.so.1");
    EXPECT_TRUE(contains(erro([] {
                             connect({"127.0.0.1", "x.fdb", "SYSDBA", "x"});
                         }),
                         "libz.so.1 não é a biblioteca cliente do Firebird"));
    set_fbclient({});
}

TEST(Texto, AsTheCyclesReadValues) {
    const std::pair<Value, const char*> cases[] = {
        {Value{}, ""},
        {std::string("ação"), "ação"},
        {std::int64_t{-42}, "-42"},
        {dec("12345678901.23"), "12345678901.23"},
        {dec("100.00"), "100"},
        {Date{2024, 2, 9}, "2024-02-09"},
        {DateTime{{2024, 2, 9}, 7, 5, 3, 0}, "2024-02-09T07:05:03"},
        {DateTime{{2024, 2, 9}, 7, 5, 3, 120}, "2024-02-09T07:05:03.000120"},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(text(v), want);
}
