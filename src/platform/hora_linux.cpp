#include "platform/hora.h"

#include <atomic>

namespace tervane::platform {

std::tm hora_local(std::time_t t) {
    // A changed zone is seen within a minute; localtime_r alone would keep the first one.
    static std::atomic<std::time_t> minuto_lido{-1};
    if (const std::time_t minuto = t / 60; minuto_lido.exchange(minuto) != minuto) tzset();
    std::tm out{};
    return localtime_r(&t, &out) ? out : std::tm{};
}

}  // namespace tervane::platform
