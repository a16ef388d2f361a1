#pragma once
// The billing cycles blank their secrets with the shared rule.
#include "common/segredos.h"

namespace tervane::billing {

using common::erro_curto;
using common::sem_segredos;

}  // namespace tervane::billing
