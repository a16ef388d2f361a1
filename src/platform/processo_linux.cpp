#include "platform/processo.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace tervane::platform {
namespace {

using Relogio = std::chrono::steady_clock;

struct Fd {
    int fd = -1;
    Fd() = default;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { fechar(); }
    void fechar() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

struct Cano {
    Fd ler, escrever;
};

void abrir(Cano& c) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw ErroInicio(fmt::format("pipe: {}", std::strerror(errno)));
    }
    c.ler.fd = fds[0];
    c.escrever.fd = fds[1];
}

struct Acoes {
    posix_spawn_file_actions_t fa;
    posix_spawnattr_t attr;
    Acoes() {
        posix_spawn_file_actions_init(&fa);
        posix_spawnattr_init(&attr);
    }
    Acoes(const Acoes&) = delete;
    Acoes& operator=(const Acoes&) = delete;
    ~Acoes() {
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
    }
};

// Writing to a child that already closed its input must fail with EPIPE, not end this
// process: SIGPIPE is held back in this thread and a signal raised by our own write is
// taken off the pending set before the old mask comes back.
class SemSigpipe {
public:
    SemSigpipe() {
        sigemptyset(&so_pipe_);
        sigaddset(&so_pipe_, SIGPIPE);
        sigset_t pendentes;
        sigpending(&pendentes);
        ja_pendente_ = sigismember(&pendentes, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &so_pipe_, &antiga_);
    }
    SemSigpipe(const SemSigpipe&) = delete;
    SemSigpipe& operator=(const SemSigpipe&) = delete;
    ~SemSigpipe() {
        if (houve_epipe && !ja_pendente_) {
            const timespec zero{0, 0};
            while (sigtimedwait(&so_pipe_, nullptr, &zero) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &antiga_, nullptr);
    }
    bool houve_epipe = false;

private:
    sigset_t so_pipe_{}, antiga_{};
    bool ja_pendente_ = false;
};

pid_t iniciar(const Comando& cmd, Cano& in, Cano& out, Cano& err) {
    if (cmd.argv.empty() || cmd.argv[0].empty()) throw ErroInicio("comando vazio");
    Acoes a;
    posix_spawn_file_actions_adddup2(&a.fa, in.ler.fd, 0);
    posix_spawn_file_actions_adddup2(&a.fa, out.escrever.fd, 1);
    posix_spawn_file_actions_adddup2(&a.fa, err.escrever.fd, 2);
    sigset_t vazio, padrao;
    sigemptyset(&vazio);
    sigemptyset(&padrao);
    sigaddset(&padrao, SIGPIPE);
    sigaddset(&padrao, SIGINT);
    sigaddset(&padrao, SIGTERM);
    posix_spawnattr_setsigmask(&a.attr, &vazio);
    posix_spawnattr_setsigdefault(&a.attr, &padrao);
    posix_spawnattr_setpgroup(&a.attr, 0);
    posix_spawnattr_setflags(
        &a.attr,
        static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP));
    std::vector<char*> argv;
    for (const auto& s : cmd.argv) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &a.fa, &a.attr, argv.data(), environ);
    if (rc != 0) throw ErroInicio(fmt::format("{}: {}", cmd.argv[0], std::strerror(rc)));
    return pid;
}

int restante_ms(Relogio::time_point fim) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(fim - Relogio::now());
    return ms.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(ms.count(), 1 << 30));
}

void matar(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

int esperar(pid_t pid, int opcoes) {
    int st = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &st, opcoes);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return -2;  // still running
    if (r < 0) return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace

Resultado executar(const Comando& cmd) {
    Cano in, out, err;
    abrir(in);
    abrir(out);
    abrir(err);
    SemSigpipe sem_sigpipe;
    const pid_t pid = iniciar(cmd, in, out, err);
    in.ler.fechar();
    out.escrever.fechar();
    err.escrever.fechar();
    ::fcntl(in.escrever.fd, F_SETFL, O_NONBLOCK);

    const auto fim = Relogio::now() + cmd.limite;
    Resultado r;
    size_t escrito = 0;
    if (cmd.entrada.empty()) in.escrever.fechar();
    char buf[65536];
    while (out.ler.fd >= 0 || err.ler.fd >= 0) {
        pollfd p[3];
        nfds_t n = 0;
        for (int fd : {in.escrever.fd, out.ler.fd, err.ler.fd}) {
            if (fd < 0) continue;
            p[n++] = {fd, static_cast<short>(fd == in.escrever.fd ? POLLOUT : POLLIN), 0};
        }
        const int espera = restante_ms(fim);
        if (espera == 0) {
            r.esgotado = true;
            break;
        }
        const int k = ::poll(p, n, espera);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) {
            matar(pid);
            esperar(pid, 0);
            throw ErroInicio(fmt::format("poll: {}", std::strerror(errno)));
        }
        for (nfds_t i = 0; i < n; ++i) {
            if (p[i].revents == 0) continue;
            if (p[i].fd == in.escrever.fd) {
                const ssize_t w = ::write(in.escrever.fd, cmd.entrada.data() + escrito,
                                          cmd.entrada.size() - escrito);
                if (w > 0) escrito += static_cast<size_t>(w);
                if (w < 0 && errno == EPIPE) sem_sigpipe.houve_epipe = true;
                if ((w < 0 && errno != EAGAIN && errno != EINTR) || escrito == cmd.entrada.size()) {
                    in.escrever.fechar();
                }
                continue;
            }
            Fd& fd = p[i].fd == out.ler.fd ? out.ler : err.ler;
            std::string& destino = p[i].fd == out.ler.fd ? r.saida : r.erro;
            const ssize_t lidos = ::read(fd.fd, buf, sizeof buf);
            if (lidos > 0) {
                destino.append(buf, static_cast<size_t>(lidos));
            } else if (lidos == 0 || (errno != EINTR && errno != EAGAIN)) {
                fd.fechar();
            }
        }
    }
    in.escrever.fechar();
    out.ler.fechar();
    err.ler.fechar();

    // The child closed its output but may still be running.
    while (!r.esgotado) {
        const int st = esperar(pid, WNOHANG);
        if (st != -2) {
            r.status = st;
            return r;
        }
        const int espera = restante_ms(fim);
        if (espera == 0) {
            r.esgotado = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(espera, 10)));
    }
    matar(pid);
    esperar(pid, 0);
    r.status = -1;
    return r;
}

long id_processo() {
    return static_cast<long>(::getpid());
}

}  // namespace tervane::platform
