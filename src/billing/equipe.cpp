#include "billing/equipe.h"

#include <system_error>

namespace tervane::billing {

Equipe::Equipe(std::size_t maximo) : maximo_(maximo) {}

Equipe::~Equipe() {
    {
        const std::lock_guard lock(mtx_);
        fim_ = true;
    }
    chegou_.notify_all();
    for (auto& t : threads_) t.join();
}

void Equipe::trabalhar() {
    std::unique_lock lock(mtx_);
    for (;;) {
        ++livres_;
        chegou_.wait(lock, [&] { return fim_ || !fila_.empty(); });
        --livres_;
        if (fila_.empty()) return;  // fim_
        Tarefa t = std::move(fila_.front());
        fila_.pop_front();
        lock.unlock();
        t.fazer();
        t.fazer = nullptr;  // what it holds goes before the Vez hears it is done
        lock.lock();
        if (--t.vez->pendentes_ == 0) acabou_.notify_all();
    }
}

bool Equipe::Vez::lancar(std::function<void()> fazer) {
    Equipe& e = equipe_;
    std::unique_lock lock(e.mtx_);
    // A thread is free when more wait than the work already queued will take.
    if (e.livres_ <= e.fila_.size()) {
        if (e.threads_.size() >= e.maximo_) return false;
        try {
            e.threads_.emplace_back([&e] { e.trabalhar(); });
        } catch (const std::system_error&) {
            return false;  // no thread to be had
        }
    }
    e.fila_.push_back({std::move(fazer), this});
    ++pendentes_;
    lock.unlock();
    e.chegou_.notify_one();
    return true;
}

Equipe::Vez::~Vez() {
    std::unique_lock lock(equipe_.mtx_);
    equipe_.acabou_.wait(lock, [&] { return pendentes_ == 0; });
}

}  // namespace tervane::billing
