#pragma once
// Program folder, shared data folder and the Firebird client library.
#include <filesystem>

namespace tervane::config {

namespace fs = std::filesystem;

fs::path base_dir();  // folder of the running executable
fs::path data_dir();  // <root>/Velmora/TervaneAgent, created; resolved anew on each call

// FBCLIENT candidates in order; `packaged` chooses the build form.
fs::path resolver_fbclient(bool packaged, const fs::path& runtime_dir, const fs::path& base);

}  // namespace tervane::config
