#pragma once
// Start with the user's session, as the tray agent: the quoted executable path, no arguments.
// Windows: the string value "TervaneAgent" of the Run key of HKEY_CURRENT_USER. Linux: the XDG
// autostart entry tervane-agent.desktop in $XDG_CONFIG_HOME/autostart (~/.config/autostart when
// unset), whose Exec is the quoted path.
#include <filesystem>

namespace tervane::platform {

// The menu item that switches it: "Iniciar com o Windows", "Iniciar com a sessão" on Linux.
const char* rotulo_autostart();
// True when the value (the entry's Exec) exists and is not empty; any failure gives false.
bool autostart_on();
// Writes the quoted path of `exe`, or removes the value; failures are not reported.
void autostart_set(bool on, const std::filesystem::path& exe);

}  // namespace tervane::platform
