#pragma once
// The end of a file that others append to, and rotate, while it is read: one open, its size,
// one read of the last bytes. Windows: opened sharing read, write and delete, so a reader
// never stops a writer's rename.
#include <cstddef>
#include <filesystem>
#include <string>

namespace tervane::platform {

struct Cauda {
    std::string bytes;
    bool inicio = false;  // the bytes start at the file's beginning
};

// The last `n` bytes, or the whole file when it is shorter. Throws std::runtime_error naming
// the file when it cannot be read.
Cauda ler_cauda(const std::filesystem::path& arquivo, size_t n);

}  // namespace tervane::platform
