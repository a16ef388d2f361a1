#include <gtest/gtest.h>

#include <filesystem>

#include "common/files.h"
#include "erp/db.h"

using namespace tervane::erp;
namespace fs = std::filesystem;

namespace {

class BackupIni : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tervane-ini-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The file holds `latin1` bytes as the ERP writes them.
    std::string ini(const std::string& latin1) {
        const fs::path p = dir_ / "Backup.ini";
        tervane::common::write_file(p, latin1);
        return p.string();
    }

    fs::path dir_;
};

}  // namespace

namespace tervane::erp {
void PrintTo(const Conexao& c, std::ostream* os) {
    *os << c.host << " | " << c.database << " | " << c.user << " | " << c.password;
}
}  // namespace tervane::erp

TEST(Conexao, OwnKeysWithoutFile) {
    const Json cli = {{"nome", "x"},
                      {"host", "srv"},
                      {"database", "C:\\Dados\\D.FDB"},
                      {"user", "SYSDBA"},
                      {"password", "s3nha"}};
    EXPECT_EQ(conexao_cliente(cli), (Conexao{"srv", "C:\\Dados\\D.FDB", "SYSDBA", "s3nha"}));
    EXPECT_EQ(conexao_cliente(Json::object()), (Conexao{"localhost", "", "", ""}));
    EXPECT_EQ(conexao_cliente({{"host", ""}, {"backup_ini", ""}}).host, "localhost");
    EXPECT_EQ(conexao_cliente({{"host", nullptr}}).host, "localhost");
}

TEST(Conexao, NonTextKeyIsAnErrorNamingTheFileTheClientAndTheKey) {
    const struct {
        Json cli;
        const char* msg;
    } casos[] = {
        {{{"password", 1234}},
         "clientes.json: cliente '(sem nome)': a chave \"password\" deve ser um texto"},
        {{{"nome", "Loja"}, {"host", {"a", "b"}}},
         "clientes.json: cliente 'Loja': a chave \"host\" deve ser um texto"},
    };
    for (const auto& c : casos) {
        try {
            conexao_cliente(c.cli);
            ADD_FAILURE() << c.cli;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.msg);
        }
    }
}

TEST(Conexao, PasswordStillSealedFailsThisClientNamingIt) {
    const Json cli = {{"nome", "Loja X"}, {"password", "dpapi:AQAAANCMnd8BFdERjHoA"}};
    try {
        conexao_cliente(cli);
        FAIL() << "a sealed password was taken as the password";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "clientes.json: senha protegida de 'Loja X' (chave password) nao pode ser "
                     "lida nesta maquina");
    }
}

TEST_F(BackupIni, KeysOfTheFile) {
    struct Case {
        const char* name;
        std::string file;
        Json cli;
        Conexao want;
    } cases[] = {
        {"whole file, the client's database wins",
         "[Conexao]\r\nHost=10.0.0.5\r\nPort=3051\r\nUserName=SYSDBA\r\nPassword=masterkey\r\n"
         "Database=C:\\Arvedo\\Dados\\DADOS.FDB\r\n",
         {{"database", "/copia/teste.fdb"}},
         {"10.0.0.5", "/copia/teste.fdb", "SYSDBA", "masterkey"}},
        {"key case ignored, blanks around = and value",
         "host =  srv1  \nUSERNAME\t=\tadm\npassword= p w \ndatabase=x.fdb\n",
         {},
         {"srv1", "x.fdb", "adm", "p w"}},
        {"indented key is not found",
         "  Host=srv\n\tUserName=u\nPassword=p\n",
         {},
         {"localhost", "", "", "p"}},
        {"first of two sections wins",
         "[A]\nHost=primeiro\nDatabase=a.fdb\n[B]\nHost=segundo\nDatabase=b.fdb\n",
         {},
         {"primeiro", "a.fdb", "", ""}},
        {"longer key names and other separators do not match",
         "HostName=no\nHost: no\nUserNameX=no\nDatabase2=no\nHost=yes\n",
         {},
         {"yes", "", "", ""}},
        {"empty value",
         "Host=\nPassword=\nUserName=u\n",
         {{"password", "own"}},
         {"localhost", "", "u", "own"}},
        {"client values win over the file",
         "Host=f\nUserName=f\nPassword=f\nDatabase=f\n",
         {{"host", "c"}, {"user", "c"}, {"password", "c"}, {"database", "c"}},
         {"c", "c", "c", "c"}},
        {"Latin-1 text",
         "Database=C:\\Dados\\A\xC7\xC3O.FDB\nPassword=S\xE3o\n",
         {},
         {"localhost", "C:\\Dados\\AÇÃO.FDB", "", "São"}},
        {"old Mac line ends", "Host=a\rUserName=b\rDatabase=c", {}, {"a", "c", "b", ""}},
    };
    for (const auto& c : cases) {
        Json cli = c.cli.is_null() ? Json::object() : c.cli;
        cli["backup_ini"] = ini(c.file);
        EXPECT_EQ(conexao_cliente(cli), c.want) << c.name;
    }
}

TEST_F(BackupIni, MissingFileNamesIt) {
    const std::string path = (dir_ / "nao-existe" / "Backup.ini").string();
    try {
        conexao_cliente({{"backup_ini", path}, {"host", "h"}, {"database", "d"}});
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
}
