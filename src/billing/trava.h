#pragma once
// Real runs on one client database take turns across the processes of this machine: each
// holds an OS lock on a file named after the database, in the data folder, while it works.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "agent/config/clientes.h"
#include "platform/filelock.h"

namespace tervane::billing {

// The lock file of the client's database (server and path as the connection resolves them).
// Billing runs share the "trava" lock; the reminder run has its own, since it writes nothing
// to the ERP and its pauses would hold the billing of the base back for minutes.
std::filesystem::path arquivo_trava(const config::Cliente& cli, std::string_view prefixo = "trava");

// The held lock, or nullopt when another run holds the base now.
std::optional<platform::FileLock> travar_base(const config::Cliente& cli,
                                              std::string_view prefixo = "trava");

// The one line a run prints when it finds the base held: not a failure, the client waits.
std::string aviso_base_ocupada(const std::string& tag);

}  // namespace tervane::billing
