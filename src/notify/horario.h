#pragma once
// Business hours of the senders and the daily reminder gate; pauses between sends.
#include "common/calendario.h"
#include "common/clock.h"

namespace tervane::notify {

// Business days, from `inicio` o'clock up to but not including `fim`, local time.
struct Horario {
    int inicio, fim;
};
constexpr Horario HORARIO{9, 18};

// Within the hours on a business day (common::dia_util with the client's `extras`): no
// dunning at weekends nor on a bank holiday.
bool em_horario(const common::DateTime& t, const common::Feriados& extras = {},
                Horario h = HORARIO);

// Waits a whole number of seconds drawn uniformly from [minimo, maximo], through the
// clock's sleeper.
void pausa(int minimo, int maximo);

}  // namespace tervane::notify
