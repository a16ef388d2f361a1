#include "platform/arquivo_novo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tervane::platform {

void cria_arquivo_novo(const std::filesystem::path& file, std::string_view bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error(std::strerror(errno));
    int erro = 0;
    while (!bytes.empty() && erro == 0) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
        } else if (errno != EINTR) {
            erro = errno;
        }
    }
    if (::close(fd) != 0 && erro == 0) erro = errno;
    if (erro != 0) {
        ::unlink(file.c_str());
        throw std::runtime_error(std::strerror(erro));
    }
}

}  // namespace tervane::platform
