#include "erp/vigia.h"

#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

namespace tervane::erp::detail {

using Relogio = std::chrono::steady_clock;

struct Vigia::Estado {
    fb::IMaster* m;
    fb::IAttachment* att;
    std::chrono::seconds limite;
    Relogio::time_point prazo;
    bool esgotou = false;
};

namespace {

// One watchdog thread for the process, started with the first watched call. Never destroyed:
// it may still be waiting while the process ends.
struct Vigias {
    std::mutex mtx;
    std::condition_variable mudou;
    std::list<Vigia::Estado*> armadas;
    // When the thread looks next; a watch armed to end later needs no wake-up.
    Relogio::time_point acorda = Relogio::time_point::max();

    Vigias() {
        std::thread([this] { vigiar(); }).detach();
    }

    void vigiar() {
        std::unique_lock lock(mtx);
        for (;;) {
            auto proximo = Relogio::time_point::max();
            const auto agora = Relogio::now();
            for (Vigia::Estado* e : armadas) {
                if (e->esgotou) continue;
                if (e->prazo <= agora) {
                    e->esgotou = true;
                    // Under the lock: the call, and so the attachment, cannot end meanwhile.
                    fb::CheckStatusWrapper st(e->m->getStatus());
                    e->att->cancelOperation(&st, fb_cancel_abort);
                    st.dispose();
                } else {
                    proximo = std::min(proximo, e->prazo);
                }
            }
            acorda = proximo;
            if (proximo == Relogio::time_point::max()) {
                mudou.wait(lock);
            } else {
                mudou.wait_until(lock, proximo);
            }
        }
    }
};

Vigias& vigias() {
    static Vigias* v = new Vigias;  // NOLINT(cppcoreguidelines-owning-memory)
    return *v;
}

}  // namespace

Vigia::Vigia(fb::IMaster* m, fb::IAttachment* att, std::chrono::seconds limite)
    : e_(std::make_unique<Estado>(Estado{m, att, limite, Relogio::now() + limite})) {
    Vigias& v = vigias();
    std::lock_guard lock(v.mtx);
    v.armadas.push_back(e_.get());
    if (e_->prazo < v.acorda) v.mudou.notify_one();
}

Vigia::~Vigia() {
    Vigias& v = vigias();
    {
        std::lock_guard lock(v.mtx);
        v.armadas.remove(e_.get());
    }
}

void Vigia::renovar() {
    Vigias& v = vigias();
    std::lock_guard lock(v.mtx);
    e_->prazo = Relogio::now() + e_->limite;
}

bool Vigia::esgotou() const {
    Vigias& v = vigias();
    std::lock_guard lock(v.mtx);
    return e_->esgotou;
}

}  // namespace tervane::erp::detail
