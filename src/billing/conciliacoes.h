#pragma once
// The day each account's last complete reconciliation ended, per database identity, company and
// account: one small JSON file of the data folder, replaced whole (written beside it, then
// renamed into place) under a lock file of its own, so that runs on other bases of the machine
// never drop each other's dates, and a crash leaves the old file or the new one.
#include <filesystem>
#include <optional>
#include <string>

#include "billing/types.h"

namespace tervane::billing {

struct ContaConciliada {
    std::string base;  // identidade_base
    long long empresa = 0;
    std::string conta;
};

// conciliacao.json in the data folder.
std::filesystem::path arquivo_conciliacoes();

// The stored dates: an empty list when the file is absent; throws naming the file when it
// cannot be read or parsed.
Json ler_conciliacoes(const std::filesystem::path& arquivo);
// The account's date in what ler_conciliacoes gave; none for an account not seen yet.
std::optional<Date> concluida_em(const Json& datas, const ContaConciliada& conta);
// Records `ate` for the account. Entries ending before `poda` (bases and accounts gone) are
// dropped, and an unreadable file is replaced, so the file stays small.
void gravar_conciliacao(const std::filesystem::path& arquivo, const ContaConciliada& conta,
                        const Date& ate, const Date& poda);

}  // namespace tervane::billing
