#include "notify/horario.h"

#include <random>

namespace tervane::notify {

bool em_horario(const common::DateTime& t, const common::Feriados& extras, Horario h) {
    return common::dia_util(t.date, extras) && t.hour >= h.inicio && t.hour < h.fim;
}

void pausa(int minimo, int maximo) {
    thread_local std::mt19937 gerador{std::random_device{}()};
    common::sleep_seconds(std::uniform_int_distribution<int>(minimo, maximo)(gerador));
}

}  // namespace tervane::notify
