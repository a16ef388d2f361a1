#pragma once
// What a message transport answers; transports never throw.
#include <string>

namespace tervane::notify {

struct Envio {
    bool ok = false;
    std::string info;  // the peer's answer, or the failure text
};

}  // namespace tervane::notify
