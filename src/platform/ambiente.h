#pragma once
// Environment variables as UTF-8. Linux: getenv. Windows: the wide environment (getenv gives
// the ANSI code page's rendering, which loses the characters it lacks, such as those of a
// user's folder name in TEMP).
#include <optional>
#include <string>

namespace tervane::platform {

// nullopt when the variable is not set.
std::optional<std::string> variavel(const char* nome);

// The system's folder for data shared by every account (Windows: the known folder
// ProgramData, whatever the process's environment says); nullopt on Linux or when the system
// does not say.
std::optional<std::string> pasta_dados_comum();

}  // namespace tervane::platform
