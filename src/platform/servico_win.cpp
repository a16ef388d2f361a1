#include <cstdio>
#include <stdexcept>

#include "common/parada.h"
#include "platform/processo.h"
#include "platform/saida_padrao.h"
#include "platform/servico.h"
#include "platform/win_texto.h"

namespace tervane::platform {
namespace {

constexpr DWORD ESPERA_INICIO_MS = 10'000;
// A cycle stops before its next boleto; a bank request takes up to 40 s.
constexpr DWORD ESPERA_PARADA_MS = 45'000;

struct Servico {
    const std::function<int()>* corpo = nullptr;
    std::filesystem::path saida;
    SERVICE_STATUS_HANDLE alca = nullptr;
    SERVICE_STATUS status{};
    int rc = 0;
};
Servico servico;

void informar(DWORD estado, DWORD espera_ms = 0) {
    SERVICE_STATUS& st = servico.status;
    st.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    st.dwCurrentState = estado;
    st.dwControlsAccepted =
        estado == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    st.dwWaitHint = espera_ms;
    st.dwCheckPoint = espera_ms ? st.dwCheckPoint + 1 : 0;
    SetServiceStatus(servico.alca, &st);
}

DWORD WINAPI controle(DWORD pedido, DWORD, void*, void*) {
    switch (pedido) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_SHUTDOWN:
            informar(SERVICE_STOP_PENDING, ESPERA_PARADA_MS);
            common::pedir_parada();
            return NO_ERROR;
        case SERVICE_CONTROL_INTERROGATE:
            return NO_ERROR;
        default:
            return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI servico_main(DWORD, LPWSTR*) {
    servico.alca =
        RegisterServiceCtrlHandlerExW(win::largo(nome_servico()).c_str(), controle, nullptr);
    if (!servico.alca) return;
    informar(SERVICE_START_PENDING, ESPERA_INICIO_MS);
    // A service starts with no standard handles: its console output goes to the file, which
    // the monitor panel reads while the service writes.
    apontar_saida_padrao(servico.saida);
    common::aceitar_parada();
    informar(SERVICE_RUNNING);
    try {
        servico.rc = (*servico.corpo)();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        servico.rc = 1;
    }
    servico.status.dwWin32ExitCode = servico.rc ? ERROR_SERVICE_SPECIFIC_ERROR : NO_ERROR;
    servico.status.dwServiceSpecificExitCode = static_cast<DWORD>(servico.rc);
    informar(SERVICE_STOPPED);
}

}  // namespace

std::string_view nome_servico() {
    return "TervaneAgent";
}

int executar_servico(const std::function<int()>& corpo, const std::filesystem::path& saida) {
    // A console or a service wrapper gives the process standard handles, the service manager
    // none; asking the dispatcher anyway costs about 10 s under wine before it answers 1063.
    const HANDLE saida_padrao = GetStdHandle(STD_OUTPUT_HANDLE);
    if (GetConsoleWindow() || (saida_padrao && saida_padrao != INVALID_HANDLE_VALUE)) {
        return corpo();
    }
    servico.corpo = &corpo;
    servico.saida = saida;
    std::wstring nome = win::largo(nome_servico());
    const SERVICE_TABLE_ENTRYW tabela[] = {{nome.data(), servico_main}, {nullptr, nullptr}};
    if (StartServiceCtrlDispatcherW(tabela)) return servico.rc;
    // Not started by the service manager (1063): a console or a service wrapper.
    return corpo();
}

EstadoServico estado_servico() {
    Comando c;
    c.argv = {"sc", "query", std::string(nome_servico())};
    c.limite = std::chrono::seconds(10);
    const Resultado r = executar(c);
    if (r.esgotado) throw std::runtime_error("sc nao respondeu em 10 s");
    return estado_de_sc(r.saida);
}

void acao_servico(AcaoServico acao, const std::filesystem::path& program_dir) {
    const ComandoElevado cmd = comando_servico_win(acao, program_dir);
    win::runas(cmd.arquivo.wstring(), win::largo(cmd.parametros), SW_HIDE);
}

}  // namespace tervane::platform
