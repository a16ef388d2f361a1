// Write-backs side by side: the groups that must stay one after another, the bound, the start
// alone, and the order they are shown in.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "billing/grupos.h"

using namespace tervane::billing;

namespace {

using namespace std::chrono_literals;

// What the tasks did: how many ran at once, and each one's start and end in one sequence.
struct Registro {
    std::mutex mtx;
    std::condition_variable mudou;
    size_t agora = 0, maximo = 0, passo = 0;
    std::vector<size_t> inicio, fim;
    std::vector<char> sozinha;
    std::vector<std::thread::id> thread;

    explicit Registro(size_t n) : inicio(n), fim(n), sozinha(n), thread(n) {}

    // Runs task i; it waits (at most 10 s) until `juntas` are running at once, so a scheduler
    // that runs them one by one fails here rather than passing by luck.
    void rodar(size_t i, bool s, size_t juntas) {
        std::unique_lock lock(mtx);
        inicio[i] = passo++;
        sozinha[i] = s;
        thread[i] = std::this_thread::get_id();
        maximo = std::max(maximo, ++agora);
        mudou.notify_all();
        mudou.wait_for(lock, 10s, [&] { return maximo >= juntas; });
        --agora;
        fim[i] = passo++;
    }
};

std::vector<size_t> mostrados(std::span<const size_t> grupo, size_t juntas, Registro& r,
                              const std::function<bool(size_t, bool)>& fazer) {
    std::vector<size_t> out;
    Equipe equipe(juntas);
    em_grupos(equipe, grupo, juntas, fazer, [&](size_t i) {
        const std::lock_guard lock(r.mtx);
        EXPECT_GT(r.passo, r.fim[i]) << "shown before it was done: " << i;
        out.push_back(i);
    });
    return out;
}

std::vector<size_t> ate(size_t n) {
    std::vector<size_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = i;
    return v;
}

TEST(EmGrupos, GroupsSideBySideUpToTheBoundAndShownInOrder) {
    // 0, 3 and 5 share a row; so do 1 and 4; 2, 6 and 7 are on their own
    const std::vector<size_t> grupo{0, 1, 2, 0, 1, 0, 6, 7};
    for (const size_t juntas : {1u, 2u, 3u, 16u}) {
        Registro r(grupo.size());
        const size_t esperado = std::min<size_t>(juntas, 5);  // five groups
        const auto ordem = mostrados(grupo, juntas, r, [&](size_t i, bool s) {
            r.rodar(i, s, s ? 1 : esperado);
            return true;
        });
        EXPECT_EQ(ordem, ate(grupo.size())) << juntas;
        EXPECT_EQ(r.maximo, esperado) << juntas;
        EXPECT_EQ(std::set(r.thread.begin(), r.thread.end()).size(), esperado) << juntas;
        // a group's members one after another, in their order, on one thread
        for (const auto& membros : {std::vector<size_t>{0, 3, 5}, std::vector<size_t>{1, 4}}) {
            for (size_t k = 1; k < membros.size(); ++k) {
                EXPECT_LT(r.fim[membros[k - 1]], r.inicio[membros[k]]) << juntas;
                EXPECT_EQ(r.thread[membros[k - 1]], r.thread[membros[k]]) << juntas;
            }
        }
        EXPECT_TRUE(r.sozinha[0]);
        EXPECT_FALSE(juntas > 1 && r.sozinha[1]) << juntas;
    }
}

TEST(EmGrupos, AloneOnThisThreadUntilACallAloneSaysSo) {
    const size_t n = 6;
    const auto eu = std::this_thread::get_id();
    // the answer of each call made alone: the first two say no (a bank refusal, no
    // connection), the third yes; the rest are side by side
    {
        Registro r(n);
        const auto ordem = mostrados(ate(n), 3, r, [&](size_t i, bool s) {
            r.rodar(i, s, i < 3 ? 1 : 3);
            return i == 2;
        });
        EXPECT_EQ(ordem, ate(n));
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_TRUE(r.sozinha[i]) << i;
            EXPECT_EQ(r.thread[i], eu) << i;
            if (i > 0) {
                EXPECT_LT(r.fim[i - 1], r.inicio[i]) << i;
            }
        }
        EXPECT_LT(r.fim[2], r.inicio[3]);
        EXPECT_EQ(r.maximo, 3u);
    }
    // never a yes: everything here, one after another
    {
        Registro r(n);
        const auto ordem = mostrados(ate(n), 4, r, [&](size_t i, bool s) {
            r.rodar(i, s, 1);
            return false;
        });
        EXPECT_EQ(ordem, ate(n));
        EXPECT_EQ(r.maximo, 1u);
        for (size_t i = 0; i < n; ++i) {
            EXPECT_TRUE(r.sozinha[i]) << i;
            EXPECT_EQ(r.thread[i], eu) << i;
        }
    }
}

TEST(EmGrupos, ShownInOrderWhenTheLaterOnesFinishFirst) {
    // after the first, task 1 holds on until every later one has finished
    const size_t n = 5;
    std::mutex mtx;
    std::condition_variable mudou;
    size_t feitos = 0;
    std::vector<size_t> ordem;
    Equipe equipe(n);
    em_grupos(
        equipe, ate(n), n,
        [&](size_t i, bool) {
            std::unique_lock lock(mtx);
            if (i == 1) {
                EXPECT_TRUE(mudou.wait_for(lock, 10s, [&] { return feitos == n - 2; }));
            } else if (i > 1) {
                ++feitos;
                mudou.notify_all();
            }
            return true;
        },
        [&](size_t i) { ordem.push_back(i); });
    EXPECT_EQ(ordem, ate(n));
}

TEST(EmGrupos, NothingToDo) {
    bool chamado = false;
    Equipe equipe(4);
    em_grupos(
        equipe, {}, 4,
        [&](size_t, bool) {
            chamado = true;
            return true;
        },
        [&](size_t) { chamado = true; });
    EXPECT_FALSE(chamado);
}

}  // namespace
