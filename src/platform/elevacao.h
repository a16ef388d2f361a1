#pragma once
// Starting a program with administrator rights, shown normally. Windows: ShellExecuteW with the
// verb "runas", which shows the elevation prompt. Linux: pkexec, which passes on the display and
// the data folder's root that it would otherwise drop. Whether it started is not reported.
#include <filesystem>
#include <string>
#include <vector>

namespace tervane::platform {

void iniciar_elevado(const std::filesystem::path& programa, const std::vector<std::string>& args);

}  // namespace tervane::platform
