#include "platform/console.h"

namespace tervane::platform {

void usar_console_do_pai() {}

}  // namespace tervane::platform
