#pragma once
// The billing cycles blank their secrets with the shared rule.
#include <cstddef>

#include "common/segredos.h"

namespace tervane::billing {

using common::erro_curto;
using common::sem_segredos;

// An account's error is cut to this length where a cycle shows it.
inline constexpr std::size_t CORTE_CONTA = 200;

}  // namespace tervane::billing
