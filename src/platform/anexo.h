#pragma once
// A file that several processes append to record by record. Each call lands whole at the end
// of the file, whoever else writes to it. Linux: O_APPEND; Windows: a handle with only
// FILE_APPEND_DATA (the C runtime's append mode seeks and then writes, so two processes
// overwrite each other's records).
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tervane::platform {

class ArquivoAnexo {
public:
    // Creates the file when missing. Throws std::runtime_error naming the file.
    explicit ArquivoAnexo(const std::filesystem::path& file);
    ArquivoAnexo(const ArquivoAnexo&) = delete;
    ArquivoAnexo& operator=(const ArquivoAnexo&) = delete;
    ~ArquivoAnexo();

    // One write of the whole record. Throws std::runtime_error.
    void anexar(std::string_view bytes);
    // The size of the file this handle writes to, wherever it has been renamed to since.
    // Throws std::runtime_error.
    uint64_t tamanho() const;

private:
    long long handle_ = -1;
};

}  // namespace tervane::platform
