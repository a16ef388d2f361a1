#include "platform/program_dir.h"

#include <stdexcept>

namespace tervane::platform {

std::filesystem::path program_file() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw std::runtime_error("nao foi possivel localizar o executavel: " + ec.message());
    return exe;
}

std::filesystem::path program_dir() {
    return program_file().parent_path();
}

std::filesystem::path fbclient_file() {
    return "libfbclient.so.2";
}

std::filesystem::path fbclient_system() {
    return "/usr/lib/x86_64-linux-gnu/libfbclient.so.2";
}

std::filesystem::path libcurl_file() {
    return "libcurl.so.4";
}

}  // namespace tervane::platform
