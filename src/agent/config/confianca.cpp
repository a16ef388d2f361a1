#include "agent/config/confianca.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <atomic>
#include <map>
#include <mutex>

#include "common/files.h"
#include "platform/direitos.h"

namespace tervane::config {
namespace {

std::atomic<bool> exigir{false};
std::mutex recusados_mtx;
std::map<std::filesystem::path, std::string> recusados;

}  // namespace

void exigir_direitos(bool sim) {
    exigir = sim;
}

Configuracao ler_configuracao(const std::filesystem::path& arquivo) {
    {
        std::lock_guard lock(recusados_mtx);
        recusados.erase(arquivo);
    }
    if (!exigir) return {common::read_file(arquivo), {}};
    platform::ComDireitos lido = platform::ler_com_direitos(arquivo);
    return {std::move(lido.conteudo), std::move(lido.escritores)};
}

std::string recusar(const std::filesystem::path& arquivo,
                    const std::vector<std::string>& escritores, std::string_view o_que) {
    std::string linha = fmt::format(
        "{}: o serviço não usa {} deste arquivo, porque outras contas além dos administradores "
        "podem alterá-lo ({}). Para corrigir, como administrador: {}",
        common::utf8_name(arquivo), o_que, fmt::join(escritores, ", "),
        platform::comando_restringir(arquivo));
    std::lock_guard lock(recusados_mtx);
    recusados[arquivo] = linha;
    return linha;
}

std::optional<std::string> recusa(const std::filesystem::path& arquivo) {
    std::lock_guard lock(recusados_mtx);
    const auto it = recusados.find(arquivo);
    if (it == recusados.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> recusas() {
    std::lock_guard lock(recusados_mtx);
    std::vector<std::string> out;
    for (const auto& [_, linha] : recusados) out.push_back(linha);
    return out;
}

void gravar_configuracao(const std::filesystem::path& arquivo, std::string_view texto) {
    common::write_file(arquivo, texto, platform::restringir_escrita);
}

}  // namespace tervane::config
