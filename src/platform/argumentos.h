#pragma once
// The program's command-line arguments as UTF-8. Linux: argv as it is. Windows: the wide
// command line (main's argv holds the ANSI code page's rendering, which loses characters).
#include <string>
#include <vector>

namespace tervane::platform {

// The arguments after the program's name.
std::vector<std::string> argumentos(int argc, char** argv);

}  // namespace tervane::platform
