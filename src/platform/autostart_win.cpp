#include "platform/autostart.h"

#include "platform/win_texto.h"

namespace tervane::platform {
namespace {

constexpr const wchar_t* RUN_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* APP = L"TervaneAgent";

}  // namespace

const char* rotulo_autostart() {
    return "Iniciar com o Windows";
}

bool autostart_on() {
    HKEY chave = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_READ, &chave) != ERROR_SUCCESS) {
        return false;
    }
    DWORD tipo = 0;
    DWORD bytes = 0;
    const LONG r = RegQueryValueExW(chave, APP, nullptr, &tipo, nullptr, &bytes);
    RegCloseKey(chave);
    // An empty REG_SZ still holds its terminating null.
    return r == ERROR_SUCCESS && bytes > sizeof(wchar_t);
}

void autostart_set(bool on, const std::filesystem::path& exe) {
    HKEY chave = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, KEY_SET_VALUE, &chave) != ERROR_SUCCESS) {
        return;
    }
    if (on) {
        const std::wstring valor = L"\"" + exe.wstring() + L"\"";
        RegSetValueExW(chave, APP, 0, REG_SZ, reinterpret_cast<const BYTE*>(valor.c_str()),
                       static_cast<DWORD>((valor.size() + 1) * sizeof(wchar_t)));
    } else {
        RegDeleteValueW(chave, APP);
    }
    RegCloseKey(chave);
}

}  // namespace tervane::platform
