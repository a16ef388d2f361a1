#pragma once
// The end of a file that others append to, and rotate, while it is read: one open, its size,
// one read of the last bytes. Windows: opened sharing read, write and delete, so a reader
// never stops a writer's rename.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace tervane::platform {

struct Cauda {
    std::string bytes;
    bool inicio = false;  // the bytes start at the file's beginning
};

// The last `n` bytes, or the whole file when it is shorter. Throws std::runtime_error naming
// the file when it cannot be read.
Cauda ler_cauda(const std::filesystem::path& arquivo, size_t n);

namespace detail {
// What both systems share: the last `n` of a file's `tamanho` bytes, read with
// `ler_em(destino, quanto, posicao)` (which returns 0 at the end, throws on a failure) until
// they are all in or the file turned out shorter.
using LerEm = std::function<size_t(char* destino, size_t quanto, uint64_t posicao)>;
Cauda fim_de(uint64_t tamanho, size_t n, const LerEm& ler_em);
}  // namespace detail

}  // namespace tervane::platform
