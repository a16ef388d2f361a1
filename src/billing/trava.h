#pragma once
// Real runs on one client database take turns across the processes of this machine: each
// holds an OS lock on a file named after the database's identity as the server reports it
// (file name and creation time), in the data folder, while it works.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "agent/config/clientes.h"
#include "erp/db.h"
#include "platform/filelock.h"

namespace tervane::billing {

// The client's database as the server knows it (full file name and creation time, in lower
// case): the key of its locks and of its reminder records. Fails like a connection, without
// the client's password.
std::string identidade_base(const config::Cliente& cli);
// The same over a connection to it already open: the run's first connection takes the lock
// too (every attachment costs the Firebird client memory it keeps).
std::string identidade_base(erp::Connection& con);

// The lock file of the client's database; asks the server, so it can fail like a connection.
// Billing runs share the "trava" lock; the reminder run has its own, since it writes nothing
// to the ERP and its pauses would hold the billing of the base back for minutes.
std::filesystem::path arquivo_trava(const config::Cliente& cli, std::string_view prefixo = "trava");
std::filesystem::path arquivo_trava_de(const std::string& identidade, std::string_view prefixo);

// The held lock, or nullopt when another run holds the base now.
std::optional<platform::FileLock> travar_base(const config::Cliente& cli,
                                              std::string_view prefixo = "trava");

// What a run says when it finds the base held: not a failure, the client waits.
inline constexpr const char* BASE_OCUPADA =
    "outra execucao esta trabalhando nesta base agora — pulando este cliente";
// The one line it prints, after its tag.
std::string aviso_base_ocupada(const std::string& tag);

// Takes the base's lock into `trava` for a real run; false, with the busy line printed, when
// another run holds it. Failing to reach the server throws without the client's password.
bool travar_para(const config::Cliente& cli, const std::string& tag,
                 std::optional<platform::FileLock>& trava, std::string_view prefixo = "trava");
// The billing lock of a base whose identity the run has read already.
bool travar_identidade(const std::string& identidade, const std::string& tag,
                       std::optional<platform::FileLock>& trava);

}  // namespace tervane::billing
