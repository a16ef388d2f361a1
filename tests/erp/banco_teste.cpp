#include "banco_teste.h"

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "common/files.h"

namespace tervane::erp::teste {

namespace fs = std::filesystem;

namespace {

std::string env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

std::string unico() {
    std::random_device rd;
    return fmt::format("{:08x}{:08x}", rd(), rd());
}

std::string dsn(const std::string& path) {
    return "127.0.0.1/3050:" + path;
}

// isql-fb stops at the first failing statement (-b) and then exits with an error.
void rodar_isql(const std::string& script) {
    const fs::path dir = fs::temp_directory_path() / ("tervane-isql-" + unico());
    fs::create_directories(dir);
    common::write_file(dir / "in.sql", script);
    const std::string cmd = fmt::format("isql-fb -q -b -ch UTF8 -i '{}' > '{}' 2>&1",
                                        (dir / "in.sql").string(), (dir / "out.txt").string());
    const int rc = std::system(cmd.c_str());
    const std::string out = common::read_file(dir / "out.txt");
    fs::remove_all(dir);
    if (rc != 0) throw std::runtime_error("isql-fb falhou: " + out);
}

std::string conectar(const std::string& path) {
    return fmt::format("connect '{}' user 'SYSDBA' password '{}';\n", dsn(path), senha_sysdba());
}

}  // namespace

std::string senha_sysdba() {
    return env("TERVANE_FB_PASSWORD", "masterkey");
}

BancoTeste::BancoTeste() {
    // The server runs as its own user and must be able to write here.
    const fs::path dir = env("TERVANE_FB_DIR", "/tmp/tervane-erp");
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::all);
    path_ = (dir / ("erp-test-" + unico() + ".fdb")).string();
    rodar_isql(fmt::format(
        "create database '{}' user 'SYSDBA' password '{}' default character set WIN1252;\n"
        "input '{}/erp_schema.sql';\ncommit;\n",
        dsn(path_), senha_sysdba(), TERVANE_TEST_DATA));
}

BancoTeste::~BancoTeste() {
    try {
        rodar_isql(conectar(path_) + "drop database;\n");
    } catch (const std::exception&) {
        // A database left behind in the scratch folder harms no later test.
    }
}

Conexao BancoTeste::conexao() const {
    return {"127.0.0.1", path_, "SYSDBA", senha_sysdba()};
}

void BancoTeste::isql(std::string_view sql) const {
    rodar_isql(conectar(path_) + std::string(sql) + "\ncommit;\n");
}

}  // namespace tervane::erp::teste
