#pragma once
// An exclusive lock on a file, held by the operating system for the lifetime of the object
// and dropped by it when the process ends, however it ends. Linux: flock on the open file;
// Windows: LockFileEx on its first byte. Either way a second open of the same file, in this
// process or another, does not get the lock while the first holds it.
#include <filesystem>
#include <optional>
#include <utility>

namespace tervane::platform {

class FileLock {
public:
    FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
    FileLock& operator=(FileLock&& other) noexcept {
        if (this != &other) {
            release();
            handle_ = std::exchange(other.handle_, -1);
        }
        return *this;
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { release(); }

    // Creates the file when missing and takes its lock without waiting; nullopt when another
    // holder has it. Throws std::runtime_error naming the file when it cannot be opened.
    static std::optional<FileLock> try_lock(const std::filesystem::path& file);
    // The same, waiting for as long as another holder keeps it.
    static FileLock lock(const std::filesystem::path& file);

private:
    explicit FileLock(long long handle) : handle_(handle) {}
    void release() noexcept;
    long long handle_ = -1;
};

}  // namespace tervane::platform
