#pragma once
// Threads kept for a whole run: each batch hands its work to them instead of starting and
// ending threads of its own.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tervane::billing {

class Equipe {
public:
    // At most `maximo` threads, each started when first needed.
    explicit Equipe(std::size_t maximo);
    ~Equipe();  // the threads end once the work handed to them is done
    Equipe(const Equipe&) = delete;
    Equipe& operator=(const Equipe&) = delete;

    // Work handed out through one Vez is all done when the Vez ends.
    class Vez {
    public:
        explicit Vez(Equipe& equipe) : equipe_(equipe) {}
        ~Vez();
        Vez(const Vez&) = delete;
        Vez& operator=(const Vez&) = delete;
        // fazer on a thread of the team that has nothing to do; false when there is none
        // and no other can be started (fazer did not run). fazer must not throw.
        bool lancar(std::function<void()> fazer);

    private:
        friend class Equipe;
        Equipe& equipe_;
        std::size_t pendentes_ = 0;  // under equipe_.mtx_
    };

private:
    struct Tarefa {
        std::function<void()> fazer;
        Vez* vez;
    };
    void trabalhar();

    const std::size_t maximo_;
    std::mutex mtx_;
    std::condition_variable chegou_, acabou_;
    std::deque<Tarefa> fila_;
    std::size_t livres_ = 0;
    bool fim_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace tervane::billing
