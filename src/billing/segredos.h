#pragma once
// The billing cycles blank their secrets with the shared rule.
#include <cstddef>
#include <exception>
#include <stdexcept>

#include "agent/config/clientes.h"
#include "common/segredos.h"

namespace tervane::billing {

using common::erro_curto;
using common::sem_segredos;

// An account's error is cut to this length where a cycle shows it.
inline constexpr std::size_t CORTE_CONTA = 200;

// The client's database could not be reached: the failure's whole text, without the password.
struct ErroBaseInacessivel : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A failure to reach a client's database or collect its work, raised again without the
// client's password; one to reach the database as ErroBaseInacessivel.
[[noreturn]] void relancar_sem_senha(const config::Cliente& cli, const std::exception& e);

}  // namespace tervane::billing
