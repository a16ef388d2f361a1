#include "notify/optout.h"

#include "common/files.h"
#include "common/unicode.h"

namespace tervane::notify {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> entrada(Canal canal, const std::string& linha) {
    if (canal == Canal::whatsapp) {
        auto d = common::only_digits(linha);
        return d.empty() ? std::nullopt : std::optional(d);
    }
    auto e = common::lower(common::strip(linha));
    return e.empty() || e.find('@') == std::string::npos ? std::nullopt : std::optional(e);
}

}  // namespace

std::set<std::string> optout_set(Canal canal, const fs::path& data_dir) {
    std::set<std::string> out;
    std::string texto;
    try {
        texto = common::read_text(data_dir /
                                  (canal == Canal::email ? "email_optout.txt" : "wa_optout.txt"));
    } catch (const std::exception&) {
        return out;
    }
    size_t inicio = 0;
    while (inicio < texto.size()) {
        size_t fim = texto.find_first_of("\r\n", inicio);
        if (fim == std::string::npos) fim = texto.size();
        const std::string linha = texto.substr(inicio, fim - inicio);
        if (common::drop_invalid_utf8(linha) != linha) break;
        if (auto e = entrada(canal, linha)) out.insert(std::move(*e));
        inicio = fim + 1;
    }
    return out;
}

std::optional<fs::path> hold_envio(const fs::path& data_dir) {
    const auto path = data_dir / "HOLD_ENVIO.txt";
    std::error_code ec;
    if (fs::exists(path, ec)) return path;
    return std::nullopt;
}

}  // namespace tervane::notify
