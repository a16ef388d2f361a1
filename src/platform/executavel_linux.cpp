#include "platform/executavel.h"

#include <stdexcept>

namespace tervane::platform {

std::filesystem::path caminho_executavel() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw std::runtime_error("nao foi possivel localizar o executavel: " + ec.message());
    return exe;
}

}  // namespace tervane::platform
