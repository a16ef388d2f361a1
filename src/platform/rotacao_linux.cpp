#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rotacao.h"

namespace tervane::platform::detail {

void criar_como(const std::filesystem::path& novo, const std::filesystem::path& modelo) {
    struct stat st {};
    if (::stat(modelo.c_str(), &st) != 0) return;
    const int fd = ::open(novo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;  // another writer made it first
    // Only root may give a file away; anyone else keeps it as theirs, with the same mode.
    [[maybe_unused]] const int dado = ::fchown(fd, st.st_uid, st.st_gid);
    ::fchmod(fd, st.st_mode & 07777);
    ::close(fd);
}

}  // namespace tervane::platform::detail
