#pragma once
// The running program's folder, and where the system keeps the Firebird
// client library and libcurl. Linux: /proc/self/exe, libfbclient.so.2 and libcurl.so.4 of
// the distribution. Windows: GetModuleFileNameW, fbclient.dll of a Firebird 5 install,
// libcurl-x64.dll beside the program.
#include <filesystem>

namespace tervane::platform {

// The running program itself, and its folder.
std::filesystem::path program_file();
std::filesystem::path program_dir();

// File name of the client library when it sits beside the program or in a runtime folder.
std::filesystem::path fbclient_file();
// The system install's copy, the last resort of the lookup.
std::filesystem::path fbclient_system();
// libcurl, loaded at its first use.
std::filesystem::path libcurl_file();

}  // namespace tervane::platform
