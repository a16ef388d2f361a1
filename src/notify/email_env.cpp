#include "notify/email_env.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <vector>

#include "agent/config/confianca.h"
#include "common/files.h"
#include "common/unicode.h"

namespace tervane::notify::smtp {
namespace {

constexpr const char* OBRIGATORIAS[] = {"SMTP_HOST", "SMTP_PORT", "SMTP_USER", "SMTP_PASS",
                                        "SMTP_FROM"};

std::string sem_aspas(std::string v, char aspa) {
    const size_t a = v.find_first_not_of(aspa);
    if (a == std::string::npos) return {};
    return v.substr(a, v.find_last_not_of(aspa) - a + 1);
}

}  // namespace

SmtpCfg _parse_env(std::string_view texto) {
    const std::string t = common::strip_bom(std::string(texto));
    SmtpCfg cfg;
    size_t inicio = 0;
    while (inicio <= t.size()) {
        size_t fim = t.find_first_of("\r\n", inicio);
        if (fim == std::string::npos) fim = t.size();
        const std::string linha = common::strip(std::string_view(t).substr(inicio, fim - inicio));
        inicio = fim + 1;
        const size_t igual = linha.find('=');
        if (linha.empty() || linha[0] == '#' || igual == std::string::npos) continue;
        auto valor = common::strip(std::string_view(linha).substr(igual + 1));
        cfg[common::strip(std::string_view(linha).substr(0, igual))] =
            sem_aspas(sem_aspas(std::move(valor), '"'), '\'');
    }
    return cfg;
}

SmtpCfg smtp_cfg(const std::filesystem::path& data_dir) {
    const auto path = data_dir / "email.env";
    const config::Configuracao lida = config::ler_configuracao(path);
    if (!lida.escritores.empty()) {
        throw ErroConfigEmail(
            config::recusar(path, lida.escritores, "o relay de e-mail e a senha"));
    }
    const std::string& texto = lida.texto;
    if (common::drop_invalid_utf8(texto) != texto) {
        throw std::runtime_error(fmt::format("{}: texto que nao e UTF-8", common::utf8_name(path)));
    }
    SmtpCfg cfg = _parse_env(texto);
    std::vector<std::string> faltam;
    for (const char* k : OBRIGATORIAS) {
        const auto it = cfg.find(k);
        if (it == cfg.end() || it->second.empty()) faltam.emplace_back(k);
    }
    if (!faltam.empty()) {
        throw ErroConfigEmail(fmt::format("email.env incompleto, faltam: {} ({})",
                                          fmt::join(faltam, ", "), common::utf8_name(path)));
    }
    return cfg;
}

bool _usa_starttls(const SmtpCfg& cfg) {
    const auto it = cfg.find("SMTP_STARTTLS");
    if (it == cfg.end()) return true;
    for (const char* nao : {"0", "", "false", "False"}) {
        if (it->second == nao) return false;
    }
    return true;
}

}  // namespace tervane::notify::smtp
