#pragma once
// The running program's folder, and where the system keeps the Firebird
// client library. Linux: /proc/self/exe, libfbclient.so.2 of the distribution. Windows:
// GetModuleFileNameW, fbclient.dll of a Firebird 5 install.
#include <filesystem>

namespace tervane::platform {

std::filesystem::path program_dir();

// File name of the client library when it sits beside the program or in a runtime folder.
std::filesystem::path fbclient_file();
// The system install's copy, the last resort of the lookup.
std::filesystem::path fbclient_system();

}  // namespace tervane::platform
