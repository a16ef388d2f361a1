#pragma once
// The headless agent registered as a service: its state, and start/stop/restart asked for
// with elevation.
// Windows: the service "TervaneAgent"; the state from `sc query TervaneAgent`; an action through
// nssm.exe when it sits in the program folder, else `cmd.exe /c net ...`, both run hidden through
// ShellExecuteW "runas", whose outcome is not examined.
// Linux: the systemd unit tervane-agent.service; the state from `systemctl show`, mapped to the
// same states; an action through `pkexec systemctl`, started and not waited for.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tervane::platform {

enum class EstadoServico { executando, iniciando, parando, parado, nao_instalado };
enum class AcaoServico { start, stop, restart };

// "start", "stop" or "restart": the word both systems' tools take.
std::string_view palavra(AcaoServico acao);

// "TervaneAgent" on Windows, "tervane-agent.service" on Linux.
std::string_view nome_servico();

// The headless agent's body (its exit status) run as the service the system's service manager
// started (Windows): RUNNING once started, STOP and SHUTDOWN ask for a stop
// (common::pedir_parada), STOPPED when `corpo` returns; standard output and error are appended
// to `saida`. Started any other way (a console, a service wrapper, systemd) `corpo` just runs.
int executar_servico(const std::function<int()>& corpo, const std::filesystem::path& saida);

// Asks the system, waiting at most 10 seconds. Throws std::runtime_error when the tool cannot be
// run, fails or is too slow.
EstadoServico estado_servico();
// Asks for the action with elevation; every failure, a refused prompt included, is ignored.
void acao_servico(AcaoServico acao, const std::filesystem::path& program_dir);

// The output of `sc query`: the first of RUNNING, START_PENDING, STOP_PENDING, STOPPED found;
// none of them means the service is not installed.
EstadoServico estado_de_sc(std::string_view saida);
// The output of `systemctl show -p LoadState -p ActiveState`.
EstadoServico estado_de_systemd(std::string_view saida);

// What Windows runs elevated for an action: nssm.exe with "<action> TervaneAgent" when present,
// else cmd.exe with "/c net ...".
struct ComandoElevado {
    std::filesystem::path arquivo;
    std::string parametros;
};
ComandoElevado comando_servico_win(AcaoServico acao, const std::filesystem::path& program_dir);

}  // namespace tervane::platform
