#pragma once
// Business hours of the senders and the daily reminder gate; pauses between sends.
#include "common/clock.h"

namespace tervane::notify {

// Monday to Friday, from `inicio` o'clock up to but not including `fim`, local time.
struct Horario {
    int inicio, fim;
};
constexpr Horario HORARIO{9, 18};

bool em_horario(const common::DateTime& t, Horario h = HORARIO);
// A day of business hours: Monday to Friday.
bool dia_util(const common::Date& d);

// Waits a whole number of seconds drawn uniformly from [minimo, maximo], through the
// clock's sleeper.
void pausa(int minimo, int maximo);

}  // namespace tervane::notify
