#include "billing/grupos.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace tervane::billing {

void em_grupos(Equipe& equipe, std::span<const std::size_t> grupo, std::size_t juntas,
               const std::function<bool(std::size_t, bool sozinha)>& fazer,
               const std::function<void(std::size_t)>& pronto) {
    const std::size_t n = grupo.size();
    // Each group's members in order; the groups in the order of their first member.
    std::vector<std::vector<std::size_t>> filas;
    std::map<std::size_t, std::size_t> fila_do_grupo;
    for (std::size_t i = 0; i < n; ++i) {
        const auto [it, nova] = fila_do_grupo.try_emplace(grupo[i], filas.size());
        if (nova) filas.emplace_back();
        filas[it->second].push_back(i);
    }

    std::mutex mtx;
    std::condition_variable feito_um;
    std::size_t proxima = 0;     // the next group nobody has taken
    std::vector<char> feito(n);  // written under mtx
    // This thread's only:
    std::size_t mostrados = 0;
    bool juntos = false;
    std::function<void(bool)> trabalhar;
    Equipe::Vez vez(equipe);  // waited for on every way out, before the state it shares

    auto mostrar_prontos = [&] {
        for (;;) {
            {
                const std::lock_guard lock(mtx);
                if (mostrados == n || !feito[mostrados]) return;
            }
            pronto(mostrados++);
        }
    };
    auto lancar = [&] {
        juntos = true;
        const std::size_t threads = std::min(juntas, filas.size() - proxima + 1);
        for (std::size_t k = 1; k < threads; ++k) {
            if (!vez.lancar([&] { trabalhar(false); })) break;  // the rest run here
        }
    };
    trabalhar = [&](bool este) {
        for (;;) {
            std::size_t f = 0;
            {
                const std::lock_guard lock(mtx);
                if (proxima == filas.size()) return;
                f = proxima++;
            }
            for (const std::size_t i : filas[f]) {
                const bool abriu = fazer(i, este && !juntos);
                {
                    const std::lock_guard lock(mtx);
                    feito[i] = 1;
                }
                if (!este) {
                    feito_um.notify_one();
                    continue;
                }
                if (abriu && !juntos) lancar();
                mostrar_prontos();
            }
        }
    };

    trabalhar(true);
    while (mostrados < n) {
        {
            std::unique_lock lock(mtx);
            feito_um.wait(lock, [&] { return feito[mostrados] != 0; });
        }
        pronto(mostrados++);
    }
}

}  // namespace tervane::billing
