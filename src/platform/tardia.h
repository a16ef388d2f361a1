#pragma once
// Entry points of a shared library resolved at their first call instead of when the program
// starts, as curl_tardio.cpp does for libcurl: the idle service never maps the PDF, QR Code,
// SQLite, sodium and crypto libraries (nor what they pull in). Linux only; the Windows build links
// them statically.
#include "platform/dynlib.h"

namespace tervane::platform {

// The exported function `nome` of the library `arquivo`, loaded at the first call and kept.
// Throws std::runtime_error naming the library or the function when either is missing.
Symbol simbolo_tardio(const char* arquivo, const char* nome);

}  // namespace tervane::platform

// Defines `nome` with the header's own declaration, forwarding to the library's definition.
// Hidden: the program exports its symbols for the window module, and a library loaded later
// that needs `nome` (libssl needs libcrypto's) must bind to the real one, not to this.
#define TERVANE_TARDIA(arquivo, tipo, nome, parametros, argumentos)         \
    extern "C" __attribute__((visibility("hidden"))) tipo nome parametros { \
        static const auto real = reinterpret_cast<decltype(&nome)>(         \
            ::tervane::platform::simbolo_tardio(arquivo, #nome));           \
        return real argumentos;                                             \
    }
