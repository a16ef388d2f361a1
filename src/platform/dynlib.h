#pragma once
// Shared libraries loaded at run time. Linux: dlopen; Windows: LoadLibraryExW over the
// program's folder and System32 (never the current folder or PATH), with the library's own
// folder searched for its dependencies when the path is absolute.
#include <filesystem>

namespace tervane::platform {

using Symbol = void (*)();

// Loads a library and keeps it loaded for the rest of the process; a bare file name is
// looked up the system's way. Throws std::runtime_error naming the file and the reason.
void* load_library(const std::filesystem::path& file);
// An exported function of a loaded library, or nullptr.
Symbol library_symbol(void* library, const char* name);

}  // namespace tervane::platform
