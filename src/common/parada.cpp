#include "common/parada.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "common/clock.h"

namespace tervane::common {
namespace {

std::mutex mtx;
std::condition_variable cv;
bool aceita = false;
bool pedida = false;

}  // namespace

void aceitar_parada() {
    std::lock_guard lock(mtx);
    aceita = true;
}

void pedir_parada() {
    {
        std::lock_guard lock(mtx);
        pedida = true;
    }
    cv.notify_all();
}

bool parada_pedida() {
    std::lock_guard lock(mtx);
    return pedida;
}

bool pausa_ou_parada(double segundos) {
    std::unique_lock lock(mtx);
    if (!aceita) {
        lock.unlock();
        sleep_seconds(segundos);  // nothing can stop it; the tests' sleeper applies
        return parada_pedida();
    }
    return cv.wait_for(lock, std::chrono::duration<double>(segundos), [] { return pedida; });
}

}  // namespace tervane::common
