#include "platform/console.h"

#include <windows.h>

#include <cstdio>

namespace tervane::platform {
namespace {

bool tem_destino(DWORD qual) {
    const HANDLE h = GetStdHandle(qual);
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}

}  // namespace

void usar_console_do_pai() {
    const bool saida = tem_destino(STD_OUTPUT_HANDLE), erro = tem_destino(STD_ERROR_HANDLE);
    if (saida && erro) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    FILE* f = nullptr;
    if (!saida) freopen_s(&f, "CONOUT$", "w", stdout);
    if (!erro) freopen_s(&f, "CONOUT$", "w", stderr);
}

}  // namespace tervane::platform
