#pragma once
// What a message transport answers; transports never throw.
#include <string>

namespace tervane::notify {

struct Envio {
    bool ok = false;
    std::string info;  // the peer's answer, or the failure text
    long codigo = 0;   // the provider's error code when its answer gave one (the Cloud API's)
};

}  // namespace tervane::notify
