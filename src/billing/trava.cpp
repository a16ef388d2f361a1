#include "billing/trava.h"

#include <fmt/format.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "agent/config/paths.h"
#include "billing/segredos.h"
#include "common/output.h"
#include "common/unicode.h"
#include "erp/db.h"

namespace tervane::billing {
namespace {

// File names stay short and portable; the hash keeps two long paths with the same readable
// part apart.
constexpr size_t LEGIVEL = 60;

std::uint64_t fnv1a(std::string_view s) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// The database as the server knows it: its full file name and its creation time, the
// same whatever host name, alias or path spelling reached it.
std::string identidade(erp::Connection& con) {
    const auto rows = con.query("SELECT MON$DATABASE_NAME, MON$CREATION_DATE FROM MON$DATABASE");
    if (rows.empty()) throw std::runtime_error("o servidor nao informou a identidade da base");
    // Windows paths ignore case, so one database is one key however spelt.
    return common::lower(common::strip(erp::text(rows[0][0])) + "|" + erp::text(rows[0][1]));
}

}  // namespace

std::string identidade_base(const config::Cliente& cli) {
    try {
        auto con = erp::db(cli);  // closed on every way out
        std::string id = identidade(con);
        con.close();
        return id;
    } catch (const std::exception& e) {
        relancar_sem_senha(cli, e);
    }
}

std::string identidade_base(erp::Connection& con) {
    return identidade(con);
}

std::filesystem::path arquivo_trava(const config::Cliente& cli, std::string_view prefixo) {
    return arquivo_trava_de(identidade_base(cli), prefixo);
}

std::filesystem::path arquivo_trava_de(const std::string& chave, std::string_view prefixo) {
    std::string legivel;
    for (char ch : chave.substr(0, chave.rfind('|'))) {
        const bool ok =
            (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '.' || ch == '-';
        legivel += ok ? ch : '_';
    }
    if (legivel.size() > LEGIVEL) legivel = legivel.substr(legivel.size() - LEGIVEL);
    return config::data_dir() / fmt::format("{}_{}_{:016x}.lock", prefixo, legivel, fnv1a(chave));
}

std::optional<platform::FileLock> travar_base(const config::Cliente& cli,
                                              std::string_view prefixo) {
    return platform::FileLock::try_lock(arquivo_trava(cli, prefixo));
}

std::string aviso_base_ocupada(const std::string& tag) {
    return fmt::format("{} {}", tag, BASE_OCUPADA);
}

bool travar_para(const config::Cliente& cli, const std::string& tag,
                 std::optional<platform::FileLock>& trava, std::string_view prefixo) {
    try {
        trava = travar_base(cli, prefixo);
    } catch (const std::exception& e) {
        relancar_sem_senha(cli, e);
    }
    if (!trava) common::say(aviso_base_ocupada(tag));
    return trava.has_value();
}

bool travar_identidade(const std::string& identidade, const std::string& tag,
                       std::optional<platform::FileLock>& trava) {
    trava = platform::FileLock::try_lock(arquivo_trava_de(identidade, "trava"));
    if (!trava) common::say(aviso_base_ocupada(tag));
    return trava.has_value();
}

}  // namespace tervane::billing
