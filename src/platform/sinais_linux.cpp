#include "platform/sinais.h"

#include <signal.h>
#include <unistd.h>

#include <mutex>

namespace tervane::platform {
namespace {

void terminar(int sinal) {
    _exit(128 + sinal);
}

}  // namespace

void terminar_ao_sinal() {
    static std::once_flag feito;
    std::call_once(feito, [] {
        for (int sinal : {SIGTERM, SIGINT}) {
            struct sigaction atual {};
            sigaction(sinal, nullptr, &atual);
            if (atual.sa_handler != SIG_DFL) continue;  // the program chose its own
            struct sigaction nova {};
            nova.sa_handler = terminar;
            sigemptyset(&nova.sa_mask);
            sigaction(sinal, &nova, nullptr);
        }
    });
}

}  // namespace tervane::platform
