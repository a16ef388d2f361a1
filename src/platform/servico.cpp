#include "platform/servico.h"

#include <fmt/format.h>

#include <utility>

namespace tervane::platform {
namespace {

constexpr std::string_view SVC_WIN = "TervaneAgent";

// In the order they are tested: RUNNING is also part of no other word, but STOPPED must not
// be found before STOP_PENDING.
constexpr std::pair<std::string_view, EstadoServico> SC[] = {
    {"RUNNING", EstadoServico::executando},
    {"START_PENDING", EstadoServico::iniciando},
    {"STOP_PENDING", EstadoServico::parando},
    {"STOPPED", EstadoServico::parado},
};

constexpr std::pair<std::string_view, EstadoServico> SYSTEMD[] = {
    {"active", EstadoServico::executando},    {"reloading", EstadoServico::executando},
    {"activating", EstadoServico::iniciando}, {"deactivating", EstadoServico::parando},
    {"inactive", EstadoServico::parado},      {"failed", EstadoServico::parado},
};

std::string_view valor(std::string_view saida, std::string_view chave) {
    for (size_t ini = 0; ini < saida.size();) {
        size_t fim = saida.find('\n', ini);
        if (fim == std::string_view::npos) fim = saida.size();
        std::string_view linha = saida.substr(ini, fim - ini);
        if (linha.ends_with('\r')) linha.remove_suffix(1);
        if (linha.starts_with(chave) && linha.substr(chave.size()).starts_with('=')) {
            return linha.substr(chave.size() + 1);
        }
        ini = fim + 1;
    }
    return {};
}

}  // namespace

EstadoServico estado_de_sc(std::string_view saida) {
    for (const auto& [palavra, estado] : SC) {
        if (saida.find(palavra) != std::string_view::npos) return estado;
    }
    return EstadoServico::nao_instalado;
}

EstadoServico estado_de_systemd(std::string_view saida) {
    if (valor(saida, "LoadState") == "not-found") return EstadoServico::nao_instalado;
    const std::string_view ativo = valor(saida, "ActiveState");
    for (const auto& [palavra, estado] : SYSTEMD) {
        if (ativo == palavra) return estado;
    }
    return EstadoServico::parado;
}

std::string_view palavra(AcaoServico acao) {
    constexpr std::string_view PALAVRA[] = {"start", "stop", "restart"};
    return PALAVRA[static_cast<size_t>(acao)];
}

ComandoElevado comando_servico_win(AcaoServico acao, const std::filesystem::path& program_dir) {
    const auto nssm = program_dir / "nssm.exe";
    std::error_code ec;
    if (std::filesystem::exists(nssm, ec)) {
        return {nssm, fmt::format("{} {}", palavra(acao), SVC_WIN)};
    }
    constexpr const char* NET[] = {"/c net start {0}", "/c net stop {0}",
                                   "/c net stop {0} & net start {0}"};
    return {"cmd.exe", fmt::format(fmt::runtime(NET[static_cast<size_t>(acao)]), SVC_WIN)};
}

}  // namespace tervane::platform
