#include "platform/sinais.h"

namespace tervane::platform {

void terminar_ao_sinal() {}

}  // namespace tervane::platform
