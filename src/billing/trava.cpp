#include "billing/trava.h"

#include <fmt/format.h>

#include <cstdint>
#include <string>

#include "agent/config/paths.h"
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

}  // namespace

std::filesystem::path arquivo_trava(const config::Cliente& cli, std::string_view prefixo) {
    const auto c = erp::conexao_cliente(cli);
    // Windows paths and host names ignore case, so one database gets one lock however spelt.
    const std::string chave = common::lower(c.host + "|" + c.database);
    std::string legivel;
    for (char ch : chave) {
        const bool ok =
            (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '.' || ch == '-';
        legivel += ok ? ch : '_';
        if (legivel.size() == LEGIVEL) break;
    }
    return config::data_dir() / fmt::format("{}_{}_{:016x}.lock", prefixo, legivel, fnv1a(chave));
}

std::optional<platform::FileLock> travar_base(const config::Cliente& cli,
                                              std::string_view prefixo) {
    return platform::FileLock::try_lock(arquivo_trava(cli, prefixo));
}

std::string aviso_base_ocupada(const std::string& tag) {
    return fmt::format("{} outra execucao esta trabalhando nesta base agora — pulando este cliente",
                       tag);
}

}  // namespace tervane::billing
