#pragma once
// Starting a program with administrator rights, shown normally. Windows: ShellExecuteW with the
// verb "runas", which shows the elevation prompt. Linux: pkexec, which passes on the display and
// the data folder's root that it would otherwise drop, and waits for the program.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace tervane::platform {

// Elevation refused at the prompt, or not to be had here (no pkexec, no authentication agent);
// the text says which, for the user.
class ErroElevacao : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Returns once the prompt is answered (Windows) or the elevated program has ended (Linux), so
// callers run it off the window thread. Throws ErroElevacao; on Linux also std::runtime_error
// with the first line the program wrote when it ended with a failure.
void iniciar_elevado(const std::filesystem::path& programa, const std::vector<std::string>& args);

}  // namespace tervane::platform
