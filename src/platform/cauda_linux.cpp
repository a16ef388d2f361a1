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
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const auto e = falha();
        ::close(fd);
        throw e;
    }
    const auto tamanho = static_cast<uint64_t>(std::max<off_t>(st.st_size, 0));
    const uint64_t desde = tamanho > n ? tamanho - n : 0;
    Cauda c;
    c.inicio = desde == 0;
    c.bytes.resize(static_cast<size_t>(tamanho - desde));
    size_t lido = 0;
    while (lido < c.bytes.size()) {
        const ssize_t k = ::pread(fd, c.bytes.data() + lido, c.bytes.size() - lido,
                                  static_cast<off_t>(desde + lido));
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) {
            const auto e = falha();
            ::close(fd);
            throw e;
        }
        if (k == 0) break;  // cut shorter meanwhile
        lido += static_cast<size_t>(k);
    }
    ::close(fd);
    c.bytes.resize(lido);
    return c;
}

}  // namespace tervane::platform
