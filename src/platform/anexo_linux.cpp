#include "platform/anexo.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tervane::platform {
namespace {

std::string nome(const std::filesystem::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

}  // namespace

ArquivoAnexo::ArquivoAnexo(const std::filesystem::path& file)
    : handle_(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666)) {
    if (handle_ < 0) {
        throw std::runtime_error(
            fmt::format("nao consegui abrir {}: {}", nome(file), std::strerror(errno)));
    }
}

ArquivoAnexo::~ArquivoAnexo() {
    ::close(static_cast<int>(handle_));
}

void ArquivoAnexo::anexar(std::string_view bytes) {
    // A regular file takes the whole record in one write unless the disk is full.
    while (!bytes.empty()) {
        const ssize_t n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            throw std::runtime_error(fmt::format("falha ao gravar: {}", std::strerror(errno)));
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

uint64_t ArquivoAnexo::tamanho() const {
    struct stat st {};
    if (::fstat(static_cast<int>(handle_), &st) != 0) {
        throw std::runtime_error(fmt::format("falha ao ler o tamanho: {}", std::strerror(errno)));
    }
    return static_cast<uint64_t>(st.st_size);
}

}  // namespace tervane::platform
