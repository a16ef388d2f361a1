#pragma once
// Facts about this machine.
#include <string>

namespace tervane::platform {

// The machine's fully qualified domain name as the resolver gives it; the plain host name
// when it has no domain, "localhost" when even that cannot be read.
std::string nome_completo();

}  // namespace tervane::platform
