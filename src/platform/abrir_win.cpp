#include "platform/abrir.h"

#include <string>

namespace tervane::platform {

std::FILE* abrir_arquivo(const std::filesystem::path& path, const char* modo) {
    std::wstring m;
    for (const char* c = modo; *c; ++c) m += static_cast<wchar_t>(*c);  // ASCII modes
    return _wfopen(path.c_str(), m.c_str());
}

}  // namespace tervane::platform
