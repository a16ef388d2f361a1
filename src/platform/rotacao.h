#pragma once
// Log files kept under a size. A file that has reached `limite` becomes <name>.1<ext>
// (tervane_agent.log becomes tervane_agent.1.log), the older ones move one up and the one
// past `antigos` goes. Every process that appends to the file rotates it the same way, under
// the lock file <file>.lock, so the service, a tray agent and the tools can share it: each
// record lands whole in one of the files, and no writer keeps writing into a rotated one.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/anexo.h"

namespace tervane::platform {

struct Rotacao {
    uint64_t limite;
    int antigos;  // at least 1
};

// The n-th older file: "tervane_agent.log", 2 gives "tervane_agent.2.log".
std::filesystem::path arquivo_antigo(const std::filesystem::path& arquivo, int n);

// Rotates the file when it has reached the limit, which another writer may have done first.
// False when a rename failed (a program holding one of the files without sharing it, a folder
// this account may not rename in): the file then stays where it is, with all it holds.
// Throws std::runtime_error when the lock file cannot be opened.
bool rodar(const std::filesystem::path& arquivo, const Rotacao& r);

namespace detail {
// The new file after a rotation, made as open to others as the one it follows. Linux: its
// mode, and its owner when this process may give it (the root service rotating a file a
// user's tray agent also writes); Windows: the folder's inherited permissions do it, nothing
// to do.
void criar_como(const std::filesystem::path& novo, const std::filesystem::path& modelo);
}  // namespace detail

// A file appended to record by record, rotated as above. One thread at a time.
class LogRotativo {
public:
    // Throws std::runtime_error naming the file when it cannot be opened.
    LogRotativo(std::filesystem::path arquivo, Rotacao r);

    // Rotates first when the file written to has reached the limit (renamed by another
    // writer, it is past the limit too), then writes the record in one call. Throws
    // std::runtime_error when the record cannot be written.
    void anexar(std::string_view registro);

private:
    std::filesystem::path arquivo_;
    Rotacao r_;
    std::unique_ptr<ArquivoAnexo> anexo_;
    uint64_t adiado_ = 0;  // a failed rotation is tried again once the file has grown past this
};

}  // namespace tervane::platform
