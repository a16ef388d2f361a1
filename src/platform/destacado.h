#pragma once
// A child that runs on its own: started, never waited for, never left behind as a zombie.
// Linux: fork, a new session, a second fork and exec, so the child belongs to init; a failed
// exec is reported back through a close-on-exec pipe. Windows: CreateProcessW with
// DETACHED_PROCESS and CREATE_NEW_PROCESS_GROUP, its handles closed at once.
#include <string>
#include <vector>

namespace tervane::platform {

// argv[0] is looked up in PATH unless it holds a folder. Throws ErroInicio (processo.h).
void iniciar_destacado(const std::vector<std::string>& argv);

}  // namespace tervane::platform
