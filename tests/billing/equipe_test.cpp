// The team of threads a run keeps: the same threads turn after turn, never more than allowed,
// and a turn is over only when its work is.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "billing/equipe.h"

using namespace tervane::billing;
using namespace std::chrono_literals;

TEST(Equipe, SameThreadsEveryTurnAndNoMoreThanAllowed) {
    Equipe equipe(3);
    std::mutex mtx;
    std::condition_variable mudou;
    std::set<std::thread::id> vistas;
    for (int volta = 0; volta < 5; ++volta) {
        size_t rodando = 0, feitas = 0;
        bool soltar = false;
        {
            Equipe::Vez vez(equipe);
            for (int k = 0; k < 3; ++k) {
                ASSERT_TRUE(vez.lancar([&] {
                    std::unique_lock lock(mtx);
                    vistas.insert(std::this_thread::get_id());
                    ++rodando;
                    mudou.notify_all();
                    // held until the test lets go, so the three run at once
                    EXPECT_TRUE(mudou.wait_for(lock, 10s, [&] { return soltar; }));
                    ++feitas;
                }));
            }
            {
                std::unique_lock lock(mtx);
                ASSERT_TRUE(mudou.wait_for(lock, 10s, [&] { return rodando == 3; }));
            }
            EXPECT_FALSE(vez.lancar([] {})) << "a fourth thread while three are busy";
            {
                const std::lock_guard lock(mtx);
                soltar = true;
            }
            mudou.notify_all();
        }
        const std::lock_guard lock(mtx);
        EXPECT_EQ(feitas, 3u) << "the turn ended before its work: " << volta;
    }
    EXPECT_EQ(vistas.size(), 3u);
    EXPECT_EQ(vistas.count(std::this_thread::get_id()), 0u);
}

TEST(Equipe, NoThreadsAllowedRunsNothing) {
    Equipe equipe(0);
    Equipe::Vez vez(equipe);
    bool rodou = false;
    EXPECT_FALSE(vez.lancar([&] { rodou = true; }));
    EXPECT_FALSE(rodou);
}
