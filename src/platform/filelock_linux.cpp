#include "platform/filelock.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tervane::platform {

void FileLock::release() noexcept {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));  // closing drops the flock
    handle_ = -1;
}

namespace {

// The open file with its lock, or -1 when `esperar` is false and another holder has it.
int travar(const std::filesystem::path& file, bool esperar) {
    // flock needs no more than reading, and the file is made readable by every account
    // whatever the umask: the service and a tray agent under another user share it.
    int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::fchmod(fd, 0666);
    } else if (errno == EEXIST) {
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        throw std::runtime_error(
            fmt::format("nao consegui abrir {}: {}", file.string(), std::strerror(errno)));
    }
    int rc;
    do {
        rc = ::flock(fd, esperar ? LOCK_EX : LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return fd;
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return -1;
    throw std::runtime_error(
        fmt::format("nao consegui travar {}: {}", file.string(), std::strerror(err)));
}

}  // namespace

std::optional<FileLock> FileLock::try_lock(const std::filesystem::path& file) {
    const int fd = travar(file, false);
    if (fd < 0) return std::nullopt;
    return FileLock(fd);
}

FileLock FileLock::lock(const std::filesystem::path& file) {
    return FileLock(travar(file, true));
}

}  // namespace tervane::platform
