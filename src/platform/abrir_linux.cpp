#include "platform/abrir.h"

namespace tervane::platform {

std::FILE* abrir_arquivo(const std::filesystem::path& path, const char* modo) {
    return std::fopen(path.c_str(), modo);
}

}  // namespace tervane::platform
