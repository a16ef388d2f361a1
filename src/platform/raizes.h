#pragma once
// Trusted roots for TLS peers behind a private CA (CA_BUNDLE): libcurl takes one bundle, which
// would replace the system's roots, so both go into one PEM text handed over in memory.
#include <string>

namespace tervane::platform {

// The system bundle libcurl was built with, followed by the PEM file `extra`; "" when `extra`
// is empty (the system's own roots stay in force). Throws naming `extra` when it cannot be read.
std::string raizes_com(const std::string& extra);

}  // namespace tervane::platform
