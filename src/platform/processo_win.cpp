#include "platform/processo.h"

#include <windows.h>

#include "platform/win_texto.h"

#include <fmt/format.h>

#include <thread>
#include <vector>

namespace tervane::platform {
namespace {

// How long a killed child may take to be gone.
constexpr DWORD FIM_MAXIMO = 5000;

using win::citar;
using win::largo;

std::string mensagem(DWORD codigo) {
    wchar_t* buf = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string out;
    if (buf) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, buf, -1, nullptr, 0, nullptr, nullptr);
        out.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
        WideCharToMultiByte(CP_UTF8, 0, buf, -1, out.data(), n, nullptr, nullptr);
        LocalFree(buf);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

struct Handle {
    HANDLE h = nullptr;
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { fechar(); }
    void fechar() {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
        h = nullptr;
    }
};

// One pipe whose child end is inherited and whose parent end is not.
void cano(Handle& filho, Handle& pai, bool filho_le) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE ler = nullptr, escrever = nullptr;
    if (!CreatePipe(&ler, &escrever, &sa, 0)) {
        throw ErroInicio(fmt::format("CreatePipe: {}", mensagem(GetLastError())));
    }
    filho.h = filho_le ? ler : escrever;
    pai.h = filho_le ? escrever : ler;
    SetHandleInformation(pai.h, HANDLE_FLAG_INHERIT, 0);
}

void ler_tudo(HANDLE h, std::string& destino) {
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) destino.append(buf, n);
}

}  // namespace

Resultado executar(const Comando& cmd) {
    if (cmd.argv.empty() || cmd.argv[0].empty()) throw ErroInicio("comando vazio");
    Handle in_filho, in_pai, out_filho, out_pai, err_filho, err_pai;
    cano(in_filho, in_pai, true);
    cano(out_filho, out_pai, false);
    cano(err_filho, err_pai, false);

    std::wstring linha;
    for (const auto& a : cmd.argv) {
        if (!linha.empty()) linha += L' ';
        linha += citar(largo(a));
    }
    // Only this call's three pipe ends reach the child: a child started meanwhile on another
    // thread must not inherit them, or this call's reads wait for that child to end.
    HANDLE herdados[] = {in_filho.h, out_filho.h, err_filho.h};
    SIZE_T tamanho = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &tamanho);
    std::vector<unsigned char> memoria(tamanho);
    auto* atributos = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memoria.data());
    if (!InitializeProcThreadAttributeList(atributos, 1, 0, &tamanho)) {
        throw ErroInicio(fmt::format("atributos do processo: {}", mensagem(GetLastError())));
    }
    struct Lista {
        LPPROC_THREAD_ATTRIBUTE_LIST l;
        ~Lista() { DeleteProcThreadAttributeList(l); }
    } lista{atributos};
    if (!UpdateProcThreadAttribute(atributos, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, herdados,
                                   sizeof herdados, nullptr, nullptr)) {
        throw ErroInicio(fmt::format("atributos do processo: {}", mensagem(GetLastError())));
    }
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = in_filho.h;
    si.StartupInfo.hStdOutput = out_filho.h;
    si.StartupInfo.hStdError = err_filho.h;
    si.lpAttributeList = atributos;
    PROCESS_INFORMATION pi{};
    // The job kills the child and everything it started on a time-out; without it a killed
    // child's own children would live on, so a child is never run outside one.
    Handle job;
    job.h = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION lim{};
    lim.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!job.h ||
        !SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &lim, sizeof lim)) {
        throw ErroInicio(fmt::format("objeto de tarefa: {}", mensagem(GetLastError())));
    }
    if (!CreateProcessW(nullptr, linha.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT |
                            EXTENDED_STARTUPINFO_PRESENT,
                        nullptr, nullptr, &si.StartupInfo, &pi)) {
        throw ErroInicio(fmt::format("{}: {}", cmd.argv[0], mensagem(GetLastError())));
    }
    Handle processo, fio;
    processo.h = pi.hProcess;
    fio.h = pi.hThread;
    if (!AssignProcessToJobObject(job.h, processo.h)) {
        const DWORD e = GetLastError();
        TerminateProcess(processo.h, 1);
        WaitForSingleObject(processo.h, FIM_MAXIMO);
        throw ErroInicio(fmt::format("{}: objeto de tarefa: {}", cmd.argv[0], mensagem(e)));
    }
    ResumeThread(fio.h);
    in_filho.fechar();
    out_filho.fechar();
    err_filho.fechar();

    Resultado r;
    std::thread escritor([&] {
        const char* p = cmd.entrada.data();
        size_t falta = cmd.entrada.size();
        DWORD n = 0;
        while (falta > 0 &&
               WriteFile(in_pai.h, p, static_cast<DWORD>(std::min<size_t>(falta, 1 << 20)), &n,
                         nullptr)) {
            p += n;
            falta -= n;
        }
        in_pai.fechar();
    });
    std::thread leitor_out([&] { ler_tudo(out_pai.h, r.saida); });
    std::thread leitor_err([&] { ler_tudo(err_pai.h, r.erro); });

    const auto ms = cmd.limite.count() < 0 ? 0 : cmd.limite.count();
    const DWORD espera = ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(ms);
    if (WaitForSingleObject(processo.h, espera) == WAIT_TIMEOUT) {
        r.esgotado = true;
        if (!TerminateJobObject(job.h, 1)) TerminateProcess(processo.h, 1);
        WaitForSingleObject(processo.h, FIM_MAXIMO);
    }
    // Grandchildren may still hold the pipes; the job ends them before the readers join.
    TerminateJobObject(job.h, 1);
    escritor.join();
    leitor_out.join();
    leitor_err.join();
    DWORD codigo = 0;
    if (!r.esgotado && GetExitCodeProcess(processo.h, &codigo)) r.status = static_cast<int>(codigo);
    return r;
}

long id_processo() {
    return static_cast<long>(GetCurrentProcessId());
}

}  // namespace tervane::platform
