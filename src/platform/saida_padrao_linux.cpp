#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/saida_padrao.h"

namespace tervane::platform::detail {
namespace {

Identidade de(const struct stat& st) {
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
            static_cast<uint64_t>(st.st_size)};
}

}  // namespace

std::optional<Identidade> identidade_fluxo(int fluxo) {
    struct stat st {};
    if (::fstat(fluxo, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return de(st);
}

std::optional<Identidade> identidade(const std::filesystem::path& arquivo) {
    struct stat st {};
    if (::stat(arquivo.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return de(st);
}

void apontar(int fluxo, const std::filesystem::path& arquivo) {
    const int fd = ::open(arquivo.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;  // the output goes on where it was
    std::fflush(fluxo == 1 ? stdout : stderr);
    ::dup2(fd, fluxo);
    ::close(fd);
}

}  // namespace tervane::platform::detail
