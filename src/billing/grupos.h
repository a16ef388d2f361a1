#pragma once
// Write-backs side by side where they may be, one after another where they must be, and shown
// in their own order.
#include <cstddef>
#include <functional>
#include <span>

#include "billing/equipe.h"

namespace tervane::billing {

// fazer(i, sozinha) for every i below grupo.size(), those with the same grupo[i] one after
// another in the order of i. The calls run one after another on this thread until one made
// alone (sozinha) returns true; from then on the groups left run side by side on at most
// `juntas` threads, this one and the team's among them. pronto(i) is called on this thread in the
// order of i, as soon as fazer(i) and every one before it are done. fazer must not throw;
// everything has run when this returns.
void em_grupos(Equipe& equipe, std::span<const std::size_t> grupo, std::size_t juntas,
               const std::function<bool(std::size_t, bool sozinha)>& fazer,
               const std::function<void(std::size_t)>& pronto);

}  // namespace tervane::billing
