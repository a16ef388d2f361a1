#include "notify/horario.h"

#include <random>

namespace tervane::notify {

bool dia_util(const common::Date& d) {
    return common::weekday(d) < 5;
}

bool em_horario(const common::DateTime& t, Horario h) {
    return dia_util(t.date) && t.hour >= h.inicio && t.hour < h.fim;
}

void pausa(int minimo, int maximo) {
    thread_local std::mt19937 gerador{std::random_device{}()};
    common::sleep_seconds(std::uniform_int_distribution<int>(minimo, maximo)(gerador));
}

}  // namespace tervane::notify
