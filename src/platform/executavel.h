#pragma once
// Full path of the running executable. Linux: /proc/self/exe. Windows: GetModuleFileNameW.
#include <filesystem>

namespace tervane::platform {

std::filesystem::path caminho_executavel();

}  // namespace tervane::platform
