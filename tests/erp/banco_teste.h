#pragma once
// A throwaway ERP database on the local Firebird server, made with isql-fb from the schema.
#include <string>
#include <string_view>

#include "erp/db.h"

namespace tervane::erp::teste {

std::string senha_sysdba();  // TERVANE_FB_PASSWORD, else "masterkey"

class BancoTeste {
public:
    BancoTeste();
    ~BancoTeste();  // drops the database
    BancoTeste(const BancoTeste&) = delete;
    BancoTeste& operator=(const BancoTeste&) = delete;

    const std::string& path() const { return path_; }
    Conexao conexao() const;  // SYSDBA on 127.0.0.1
    // Runs SQL statements through isql-fb (the script is UTF-8) and commits.
    void isql(std::string_view sql) const;

private:
    std::string path_;
};

}  // namespace tervane::erp::teste
