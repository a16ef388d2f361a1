#pragma once
// Calls that wait for the server's answer are watched: past their bound the attachment is
// aborted from a watchdog thread, which ends the wait with an error. A server that stops
// answering (frozen, or the network gone without a reset) would otherwise hold the call for as
// long as TCP keeps retrying.
#include <chrono>
#include <memory>

#include "erp/firebird.h"

namespace tervane::erp::detail {

class Vigia {
public:
    Vigia(fb::IMaster* m, fb::IAttachment* att, std::chrono::seconds limite);  // armed
    ~Vigia();                                                                  // disarmed
    Vigia(const Vigia&) = delete;
    Vigia& operator=(const Vigia&) = delete;

    // An answer came: the bound starts again.
    void renovar();
    // The bound ran out and the attachment was aborted.
    bool esgotou() const;

    struct Estado;

private:
    std::unique_ptr<Estado> e_;
};

}  // namespace tervane::erp::detail
