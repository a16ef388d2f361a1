#pragma once
// A stop asked for from outside the process's work (the service manager): the periodic loop
// ends and the cycles stop before their next boleto, so none is left half written back.
namespace tervane::common {

// From here on a stop may come: the loop's pauses wait on it instead of sleeping.
void aceitar_parada();
void pedir_parada();
bool parada_pedida();
// The loop's pause of `segundos`, cut short by a stop; true when one was asked for.
bool pausa_ou_parada(double segundos);

}  // namespace tervane::common
