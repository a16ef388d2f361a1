#include "platform/rotacao.h"

namespace tervane::platform::detail {

void criar_como(const std::filesystem::path&, const std::filesystem::path&) {}

}  // namespace tervane::platform::detail
