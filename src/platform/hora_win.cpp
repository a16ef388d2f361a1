#include "platform/hora.h"

#include <mutex>

namespace tervane::platform {

std::tm hora_local(std::time_t t) {
    // The runtime's one buffer is shared by every thread.
    static std::mutex m;
    const std::lock_guard lock(m);
    const std::tm* r = std::localtime(&t);
    return r ? *r : std::tm{};
}

}  // namespace tervane::platform
