#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "common/files.h"
#include "platform/cauda.h"

namespace tervane::platform {

Cauda ler_cauda(const std::filesystem::path& arquivo, size_t n) {
    const auto falha = [&] {
        return std::runtime_error(fmt::format("nao consegui ler {}: {}", common::utf8_name(arquivo),
                                              std::strerror(errno)));
    };
    const int fd = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw falha();
    const struct Fecha {
        int fd;
        ~Fecha() { ::close(fd); }
    } fecha{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw falha();
    const auto tamanho = static_cast<uint64_t>(std::max<off_t>(st.st_size, 0));
    return detail::fim_de(tamanho, n, [&](char* destino, size_t quanto, uint64_t posicao) {
        for (;;) {
            const ssize_t k = ::pread(fd, destino, quanto, static_cast<off_t>(posicao));
            if (k >= 0) return static_cast<size_t>(k);
            if (errno != EINTR) throw falha();
        }
    });
}

}  // namespace tervane::platform
