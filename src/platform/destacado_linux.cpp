#include "platform/destacado.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include "platform/processo.h"

namespace tervane::platform {

void iniciar_destacado(const std::vector<std::string>& argv) {
    if (argv.empty()) throw ErroInicio("nenhum programa para iniciar");
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int cano[2];
    if (::pipe2(cano, O_CLOEXEC) != 0) {
        throw ErroInicio(fmt::format("pipe: {}", std::strerror(errno)));
    }
    const pid_t meio = ::fork();
    if (meio < 0) {
        const int e = errno;
        ::close(cano[0]);
        ::close(cano[1]);
        throw ErroInicio(fmt::format("fork: {}", std::strerror(e)));
    }
    if (meio == 0) {
        // Only async-signal-safe calls from here on.
        ::close(cano[0]);
        ::setsid();
        const pid_t neto = ::fork();
        if (neto == 0) {
            ::execvp(args[0], args.data());
            const int e = errno;
            (void)!::write(cano[1], &e, sizeof e);
            ::_exit(127);
        }
        if (neto < 0) {
            const int e = errno;
            (void)!::write(cano[1], &e, sizeof e);
        }
        ::_exit(0);
    }
    ::close(cano[1]);
    int e = 0;
    ssize_t n;
    do {
        n = ::read(cano[0], &e, sizeof e);
    } while (n < 0 && errno == EINTR);
    ::close(cano[0]);
    int status = 0;
    while (::waitpid(meio, &status, 0) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(sizeof e)) {
        throw ErroInicio(fmt::format("{}: {}", argv[0], std::strerror(e)));
    }
}

}  // namespace tervane::platform
