#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>

#include "agent/pasta_temp.h"
#include "common/clock.h"
#include "common/files.h"
#include "common/output.h"
#include "notify/envio_store.h"
#include "notify/optout.h"

namespace {

using tervane::testing::PastaTemp;

namespace fs = std::filesystem;
using namespace tervane;
using namespace tervane::notify;
using common::DateTime;

// Every store operation below runs at the time held here.
struct Relogio {
    DateTime agora{{2025, 3, 7}, 14, 5, 9, 120348};
    Relogio() {
        common::set_clock([this] { return agora; });
    }
    ~Relogio() { common::set_clock({}); }
};

using Linhas = std::vector<std::vector<std::string>>;

Linhas consulta(const fs::path& arquivo, const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(arquivo.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    Linhas out;
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string> linha;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const auto* t = sqlite3_column_text(st, i);
            linha.emplace_back(t ? reinterpret_cast<const char*>(t) : "NULL");
        }
        out.push_back(linha);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

TEST(Stores, TsLeavesOutZeroMicroseconds) {
    const struct {
        DateTime t;
        const char* esperado;
    } casos[] = {
        {{{2025, 3, 7}, 14, 5, 9, 120348}, "2025-03-07T14:05:09.120348"},
        {{{2025, 3, 7}, 14, 5, 9, 0}, "2025-03-07T14:05:09"},
        {{{2025, 12, 31}, 23, 59, 59, 5}, "2025-12-31T23:59:59.000005"},
        {{{2024, 1, 2}, 0, 0, 0, 0}, "2024-01-02T00:00:00"},
    };
    for (const auto& c : casos) EXPECT_EQ(_ts(c.t), c.esperado);
}

TEST(Stores, CreatedInAnEmptyFolderWithTheirTablesAndKeys) {
    PastaTemp pasta;
    Relogio relogio;
    const struct {
        const char* arquivo;
        const char* colunas;
    } casos[] = {
        {"email_cobranca.sqlite", "empresa INT 1|bol_id INT 2|email TEXT 0|ts TEXT 0|"},
        {"wa_cobranca.sqlite", "empresa INT 1|bol_id INT 2|phone TEXT 0|ts TEXT 0|"},
        {"lembretes_cobranca.sqlite",
         "empresa INT 2|bol_id INT 3|estagio INT 4|canal TEXT 5|ts TEXT 0|cliente TEXT 1|"},
    };
    {
        auto e = _state(Canal::email, pasta.dir);
        auto w = _state(Canal::whatsapp, pasta.dir);
        auto l = _state_lembretes(pasta.dir, "base-a");
        EXPECT_EQ(enviados_hoje(e), 0);
        EXPECT_EQ(enviados_hoje(w), 0);
        EXPECT_EQ(enviados_hoje(l, "email"), 0);
        marca(e, 1, 10, "ana@x.com");
        marca(w, 1, 10, "5521987654321@c.us");
        marca(l, 1, 10, -3, "email");
    }
    for (const auto& c : casos) {
        std::string colunas;
        for (const auto& r : consulta(pasta.dir / c.arquivo,
                                      "SELECT name, type, pk FROM pragma_table_info('enviados')")) {
            colunas += r[0] + " " + r[1] + " " + r[2] + "|";
        }
        EXPECT_EQ(colunas, c.colunas) << c.arquivo;
    }
    // Opening again keeps the rows.
    auto e = _state(Canal::email, pasta.dir);
    auto w = _state(Canal::whatsapp, pasta.dir);
    auto l = _state_lembretes(pasta.dir, "base-a");
    EXPECT_TRUE(ja_enviado(e, 1, 10));
    EXPECT_FALSE(ja_enviado(e, 1, 11));
    EXPECT_FALSE(ja_enviado(e, 2, 10));
    EXPECT_TRUE(ja_enviado(w, 1, 10));
    EXPECT_TRUE(ja(l, 1, 10, -3, "email"));
    EXPECT_FALSE(ja(l, 1, 10, -3, "whatsapp"));
    EXPECT_FALSE(ja(l, 1, 10, 0, "email"));
    EXPECT_EQ(consulta(pasta.dir / "email_cobranca.sqlite", "SELECT * FROM enviados"),
              (Linhas{{"1", "10", "ana@x.com", "2025-03-07T14:05:09.120348"}}));
}

TEST(Stores, MarkingTwiceKeepsOneRowWithTheLaterValues) {
    PastaTemp pasta;
    Relogio relogio;
    auto w = _state(Canal::whatsapp, pasta.dir);
    marca(w, 7, 99, "5521900000001@c.us");
    relogio.agora = {{2025, 3, 9}, 8, 0, 0, 0};
    marca(w, 7, 99, "5521900000002@c.us");
    EXPECT_EQ(consulta(pasta.dir / "wa_cobranca.sqlite", "SELECT * FROM enviados"),
              (Linhas{{"7", "99", "5521900000002@c.us", "2025-03-09T08:00:00"}}));
    // The replaced row counts on its new day only.
    EXPECT_EQ(enviados_hoje(w), 1);
    relogio.agora = {{2025, 3, 7}, 20, 0, 0, 0};
    EXPECT_EQ(enviados_hoje(w), 0);
}

TEST(Stores, AMarkAt2359CountsForThatDayOnly) {
    PastaTemp pasta;
    Relogio relogio;
    auto e = _state(Canal::email, pasta.dir);
    relogio.agora = {{2025, 3, 6}, 10, 0, 0, 0};
    marca(e, 1, 1, "a@x.com");
    relogio.agora = {{2025, 3, 7}, 23, 59, 59, 999999};
    marca(e, 1, 2, "b@x.com");
    EXPECT_EQ(enviados_hoje(e), 1);
    relogio.agora = {{2025, 3, 8}, 0, 0, 0, 0};
    EXPECT_EQ(enviados_hoje(e), 0);
    EXPECT_TRUE(ja_enviado(e, 1, 2));
}

TEST(Stores, ReminderChannelsAreSeparateRowsAndCounts) {
    PastaTemp pasta;
    Relogio relogio;
    auto l = _state_lembretes(pasta.dir, "base-a");
    marca(l, 1, 5, 0, "email");
    marca(l, 1, 5, 0, "whatsapp");
    marca(l, 1, 5, 0, "email");
    marca(l, 1, 6, 1, "email");
    EXPECT_EQ(consulta(pasta.dir / "lembretes_cobranca.sqlite", "SELECT COUNT(*) FROM enviados"),
              (Linhas{{"3"}}));
    EXPECT_EQ(enviados_hoje(l, "email"), 2);
    EXPECT_EQ(enviados_hoje(l, "whatsapp"), 1);
    EXPECT_EQ(enviados_hoje(l, "sms"), 0);
}

// Two clients whose databases both number companies and boletos from 1 never share a record;
// rows written before the client was recorded count for every client.
TEST(Stores, ReminderRecordsAreKeptPerClientAndOlderRowsCountForAll) {
    PastaTemp pasta;
    Relogio relogio;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((pasta.dir / "lembretes_cobranca.sqlite").string().c_str(), &db),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE enviados (empresa INT, bol_id INT, estagio INT, canal "
                               "TEXT, ts TEXT, PRIMARY KEY (empresa, bol_id, estagio, canal));"
                               "INSERT INTO enviados VALUES (1, 9, -3, 'email', "
                               "'2025-03-07T08:00:00')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    auto a = _state_lembretes(pasta.dir, "base-a");
    auto b = _state_lembretes(pasta.dir, "base-b");
    marca(a, 1, 1, -3, "email");
    EXPECT_TRUE(ja(a, 1, 1, -3, "email"));
    EXPECT_FALSE(ja(b, 1, 1, -3, "email"));
    marca(b, 1, 1, -3, "email");
    EXPECT_TRUE(ja(b, 1, 1, -3, "email"));
    // The migrated row: never a repeat, whichever client asks.
    EXPECT_TRUE(ja(a, 1, 9, -3, "email"));
    EXPECT_TRUE(ja(b, 1, 9, -3, "email"));
    // The cap is the machine's: every client's rows of the day count.
    EXPECT_EQ(enviados_hoje(a, "email"), 3);
    EXPECT_EQ(consulta(pasta.dir / "lembretes_cobranca.sqlite",
                       "SELECT cliente, bol_id FROM enviados ORDER BY cliente, bol_id"),
              (Linhas{{"", "9"}, {"base-a", "1"}, {"base-b", "1"}}));
}

// An intent holds its key like a record until its outcome: marked, it becomes one; given up,
// it is gone; left (a run that died), the next run finds it.
// The plan's one scan must answer as the per-send lookup does, for every kind of row a
// store may hold: other clients', older rows without a client, intents, odd values.
TEST(Stores, TheScanOfRemindersAnswersAsTheLookup) {
    PastaTemp pasta;
    Relogio relogio;
    auto a = _state_lembretes(pasta.dir, "base-a");
    auto b = _state_lembretes(pasta.dir, "base-b");
    marca(a, 1, 10, -3, "email");
    marca(b, 1, 11, -3, "email");
    intencao(a, 1, 12, 7, "whatsapp", "5521987654321@c.us");
    intencao(b, 1, 13, 7, "whatsapp", "5521987654322@c.us");
    marca(a, 2, 10, -3, "sms");
    marca(a, 9007199254740993, 4294967297, 0, "whatsapp");
    ASSERT_EQ(sqlite3_exec(a.db.get(),
                           "INSERT INTO enviados (cliente, empresa, bol_id, estagio, canal) VALUES "
                           "('', 1, 14, 15, 'email'), ('base-a', 1, NULL, 1, 'email'), "
                           "('base-a', 1, 15, 'x', 'email'), ('base-a', 1, 16.5, 1, 'email'), "
                           "('base-a', 1, 17, 1, 'EMAIL'), ('base-a', 1, 18, 4294967296, 'email')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const Lembrados lembrados = ja_lembrados(a);
    struct Caso {
        std::int64_t emp, bid;
        int est;
        Canal canal;
    } casos[] = {{1, 10, -3, Canal::email},
                 {1, 10, -3, Canal::whatsapp},
                 {1, 10, 0, Canal::email},
                 {1, 11, -3, Canal::email},
                 {1, 12, 7, Canal::whatsapp},
                 {1, 12, 7, Canal::email},
                 {1, 13, 7, Canal::whatsapp},
                 {2, 10, -3, Canal::email},
                 {1, 14, 15, Canal::email},
                 {1, 0, 1, Canal::email},
                 {1, 15, 0, Canal::email},
                 {1, 16, 1, Canal::email},
                 {1, 17, 1, Canal::email},
                 {1, 18, 0, Canal::email},
                 {9007199254740993, 4294967297, 0, Canal::whatsapp},
                 {9007199254740992, 4294967297, 0, Canal::whatsapp}};
    int achados = 0;
    for (const auto& c : casos) {
        const bool esperado =
            ja(a, c.emp, c.bid, c.est, c.canal == Canal::email ? "email" : "whatsapp");
        EXPECT_EQ(lembrados.contains({c.emp, c.bid, c.est, c.canal}), esperado)
            << c.emp << ":" << c.bid << " D" << c.est;
        achados += esperado;
    }
    EXPECT_EQ(achados, 4);  // 1:10 e-mail, 1:12 its own intent, 1:14 without client, the big ids
    EXPECT_EQ(lembrados.chaves.size(), 4u);
}

TEST(Stores, AnIntentCountsAsSentUntilItsOutcome) {
    PastaTemp pasta;
    Relogio relogio;
    auto a = _state_lembretes(pasta.dir, "base-a");
    auto b = _state_lembretes(pasta.dir, "base-b");
    intencao(a, 1, 1, 0, "whatsapp", "5521987654321@c.us");
    intencao(a, 1, 2, 0, "whatsapp", "5521987654322@c.us");
    EXPECT_TRUE(ja(a, 1, 1, 0, "whatsapp"));
    EXPECT_FALSE(ja(b, 1, 1, 0, "whatsapp"));
    EXPECT_EQ(enviados_hoje(b, "whatsapp"), 2);
    marca(a, 1, 1, 0, "whatsapp");
    desiste(a, 1, 2, 0, "whatsapp");
    EXPECT_TRUE(ja(a, 1, 1, 0, "whatsapp"));
    EXPECT_FALSE(ja(a, 1, 2, 0, "whatsapp"));
    EXPECT_EQ(enviados_hoje(a, "whatsapp"), 1);
    EXPECT_TRUE(pendentes(a).empty());
    intencao(a, 1, 3, 7, "email", "ana@x.com");
    const auto p = pendentes(a);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].bid, 3);
    EXPECT_EQ(p[0].estagio, 7);
    EXPECT_EQ(p[0].canal, "email");
    EXPECT_EQ(p[0].destino, "ana@x.com");
    EXPECT_TRUE(pendentes(b).empty());

    auto e = _state(Canal::email, pasta.dir);
    intencao(e, 1, 5, "Ana@X.com", "ana@x.com");
    EXPECT_TRUE(ja_enviado(e, 1, 5));
    EXPECT_EQ(enviados_hoje(e), 1);
    ASSERT_EQ(pendentes(e).size(), 1u);
    EXPECT_EQ(pendentes(e)[0].contato, "Ana@X.com");
    marca(e, 1, 5, "Ana@X.com");
    EXPECT_TRUE(pendentes(e).empty());
    EXPECT_TRUE(ja_enviado(e, 1, 5));
    EXPECT_EQ(enviados_hoje(e), 1);
}

// A mark that meets another process's lock past the wait is an ErroMarca, not a silent loss.
TEST(Stores, AMarkBlockedPastTheWaitIsAMarkFailure) {
    PastaTemp pasta;
    auto w = _state(Canal::whatsapp, pasta.dir);
    sqlite3* outro = nullptr;
    ASSERT_EQ(sqlite3_open((pasta.dir / "wa_cobranca.sqlite").string().c_str(), &outro), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(outro, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_THROW(marca(w, 1, 1, "5521987654321@c.us"), ErroMarca);
    sqlite3_exec(outro, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(outro);
    marca(w, 1, 1, "5521987654321@c.us");
    EXPECT_TRUE(ja_enviado(w, 1, 1));
}

TEST(Stores, AStoreThatCannotBeCreatedIsAFailure) {
    PastaTemp pasta;
    EXPECT_THROW(_state(Canal::email, pasta.dir / "nao" / "existe"), std::runtime_error);
    fs::create_directories(pasta.dir / "lembretes_cobranca.sqlite");
    EXPECT_THROW(_state_lembretes(pasta.dir, "base-a"), std::runtime_error);
}

TEST(OptOut, EmailEntries) {
    const struct {
        const char* conteudo;
        std::set<std::string> esperado;
    } casos[] = {
        {"  Ana@Example.COM  \nbeto@x.com\r\nsem arroba\n\n# nada\n",
         {"ana@example.com", "beto@x.com"}},
        {"\xEF\xBB\xBF"
         "c@x.com\n",
         {"c@x.com"}},
        {"", {}},
        // A line that is not UTF-8 is skipped; the ones after it still count.
        {"a@x.com\nb@x.com\nma\xff@x.com\nd@x.com\n", {"a@x.com", "b@x.com", "d@x.com"}},
        {"\xC3\x89LIO@X.COM\n", {"\xC3\xA9lio@x.com"}},
    };
    for (const auto& c : casos) {
        PastaTemp pasta;
        common::write_file(pasta.dir / "email_optout.txt", c.conteudo);
        EXPECT_EQ(optout_set(Canal::email, pasta.dir), c.esperado) << c.conteudo;
    }
    PastaTemp vazia;
    EXPECT_TRUE(optout_set(Canal::email, vazia.dir).empty());
}

TEST(OptOut, WhatsAppEntriesAreDigits) {
    const struct {
        const char* conteudo;
        std::set<std::string> esperado;
    } casos[] = {
        {"+55 (21) 98765-4321\n12.345.678/0001-90\nsem digitos\n  \n",
         {"5521987654321", "12345678000190"}},
        {"21 98765-4321\n", {"21987654321"}},
        {"5521987654321\n\xfe\n5511911112222\n", {"5521987654321", "5511911112222"}},
    };
    for (const auto& c : casos) {
        PastaTemp pasta;
        common::write_file(pasta.dir / "wa_optout.txt", c.conteudo);
        EXPECT_EQ(optout_set(Canal::whatsapp, pasta.dir), c.esperado) << c.conteudo;
    }
    PastaTemp vazia;
    EXPECT_TRUE(optout_set(Canal::whatsapp, vazia.dir).empty());
}

TEST(OptOut, SkippedLinesAreSaidOnceWithTheirNumbers) {
    std::vector<std::string> ditas;
    common::set_output_sink([&](std::string_view l) { ditas.emplace_back(l); });
    PastaTemp pasta;
    common::write_file(pasta.dir / "email_optout.txt",
                       "a@x.com\r\n\xff@x.com\r\nb@x.com\r\nc\xc3@x.com\r\nd@x.com\r\n");
    EXPECT_EQ(optout_set(Canal::email, pasta.dir),
              (std::set<std::string>{"a@x.com", "b@x.com", "d@x.com"}));
    common::write_file(pasta.dir / "email_optout.txt", "a@x.com\n");
    optout_set(Canal::email, pasta.dir);
    common::set_output_sink({});
    EXPECT_EQ(ditas,
              (std::vector<std::string>{"   [!] " + (pasta.dir / "email_optout.txt").string() +
                                        ": 2 linha(s) que nao sao UTF-8 ignorada(s) (2, 4)"}));
}

TEST(Stores, ADamagedStoreNamesItsFile) {
    PastaTemp pasta;
    common::write_file(pasta.dir / "email_cobranca.sqlite", std::string(4096, 'x'));
    try {
        _state(Canal::email, pasta.dir);
        ADD_FAILURE() << "loja danificada aberta";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find((pasta.dir / "email_cobranca.sqlite").string()),
                  std::string::npos)
            << e.what();
    }
}

TEST(OptOut, HoldIsThePresenceOfTheFile) {
    PastaTemp pasta;
    EXPECT_FALSE(hold_envio(pasta.dir));
    common::write_file(pasta.dir / "HOLD_ENVIO.txt", "");
    EXPECT_EQ(hold_envio(pasta.dir), pasta.dir / "HOLD_ENVIO.txt");
}

}  // namespace
