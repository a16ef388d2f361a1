#include "notify/optout.h"

#include <fmt/format.h>

#include <vector>

#include "common/files.h"
#include "common/output.h"
#include "common/unicode.h"

namespace tervane::notify {
namespace {

namespace fs = std::filesystem;

constexpr size_t LINHAS_CITADAS = 10;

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
    const fs::path arquivo =
        data_dir / (canal == Canal::email ? "email_optout.txt" : "wa_optout.txt");
    std::string texto;
    try {
        texto = common::read_text(arquivo);
    } catch (const std::exception&) {
        return out;
    }
    // A bad line costs only itself: stopping there would drop everyone listed after it.
    std::vector<size_t> ruins;
    size_t inicio = 0, numero = 0;
    while (inicio < texto.size()) {
        size_t fim = texto.find_first_of("\r\n", inicio);
        if (fim == std::string::npos) fim = texto.size();
        const std::string linha = texto.substr(inicio, fim - inicio);
        ++numero;
        inicio = fim + (texto.compare(fim, 2, "\r\n") == 0 ? 2 : 1);  // CRLF ends one line
        if (common::drop_invalid_utf8(linha) != linha) {
            ruins.push_back(numero);
            continue;
        }
        if (auto e = entrada(canal, linha)) out.insert(std::move(*e));
    }
    if (!ruins.empty()) {
        std::string quais;
        for (size_t i = 0; i < ruins.size() && i < LINHAS_CITADAS; ++i)
            quais += fmt::format("{}{}", i ? ", " : "", ruins[i]);
        if (ruins.size() > LINHAS_CITADAS) quais += ", ...";
        common::say(fmt::format("   [!] {}: {} linha(s) que nao sao UTF-8 ignorada(s) ({})",
                                arquivo.string(), ruins.size(), quais));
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
