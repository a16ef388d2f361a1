#pragma once
// A message on the desktop of whoever is logged on, best effort. Windows: `msg * /time:120`
// with the text, which every logged-on user sees until it closes itself after 120 seconds;
// Linux: notify-send when installed, the first line as the summary. The command gets at most
// 15 seconds and runs without a console window; every failure is ignored.
#include <string_view>

namespace tervane::platform {

void aviso_desktop(std::string_view texto);

}  // namespace tervane::platform
