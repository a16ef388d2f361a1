#pragma once
// What a message transport answers; transports never throw.
#include <stdexcept>
#include <string>

namespace tervane::notify {

struct Envio {
    bool ok = false;
    std::string info;  // the peer's answer, or the failure text
    // Not ok, and yet the peer may have taken it: the whole message went out and its answer
    // never came (a timeout, a dropped connection). Sending it again could repeat it.
    bool incerto = false;
    long codigo = 0;  // the provider's error code when its answer gave one (the Cloud API's)
};

// The same, for a sender that throws on failure.
struct EnvioIncerto : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace tervane::notify
