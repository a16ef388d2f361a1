#include "platform/elevacao.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/processo.h"

namespace tervane::platform {
namespace {

// pkexec's own statuses: the prompt dismissed, or no authorisation to be had.
constexpr int PKEXEC_CANCELADO = 126;
constexpr int PKEXEC_NEGADO = 127;
// The configuration window stays open for as long as the user needs.
constexpr auto SEM_LIMITE = std::chrono::hours(24);

// What pkexec's outcome means; nothing when the program itself ran.
std::optional<std::string> recusa_pkexec(int status, const std::string& erro) {
    if (status == PKEXEC_CANCELADO) return "o pedido de permissão de administrador foi cancelado";
    if (status != PKEXEC_NEGADO) return std::nullopt;
    const std::string linha = erro.substr(0, erro.find('\n'));
    return "a permissão de administrador não pôde ser obtida" +
           (linha.empty() ? std::string() : " (pkexec: " + linha + ")");
}

}  // namespace

void iniciar_elevado(const std::filesystem::path& programa, const std::vector<std::string>& args) {
    Comando c;
    c.argv = {"pkexec", "env"};
    for (const char* nome :
         {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "PROGRAMDATA"}) {
        const char* v = std::getenv(nome);  // NOLINT(concurrency-mt-unsafe)
        if (v && *v) c.argv.push_back(std::string(nome) + "=" + v);
    }
    c.argv.push_back(programa.string());
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    c.limite = SEM_LIMITE;
    Resultado r;
    try {
        r = executar(c);
    } catch (const ErroInicio&) {
        throw ErroElevacao(
            "pkexec não está instalado: não há como pedir permissão de "
            "administrador nesta máquina");
    }
    if (const auto recusa = recusa_pkexec(r.status, r.erro)) throw ErroElevacao(*recusa);
    if (r.status != 0) {
        const std::string& texto = r.erro.empty() ? r.saida : r.erro;
        const std::string linha = texto.substr(0, texto.find('\n'));
        throw std::runtime_error(
            linha.empty() ? fmt::format("{} saiu com {}", programa.string(), r.status) : linha);
    }
}

}  // namespace tervane::platform
