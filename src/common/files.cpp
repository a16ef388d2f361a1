#include "common/files.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace tervane::common {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error(
            fmt::format("não foi possível ler {}: {}", path.string(), std::strerror(errno)));
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string strip_bom(std::string text) {
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    return text;
}

std::string read_text(const fs::path& path) {
    return strip_bom(read_file(path));
}

Json read_json_file(const fs::path& path) {
    return json_parse(read_text(path));
}

void write_file(const fs::path& path, std::string_view content) {
    fs::path tmp = path;
    static std::atomic<unsigned> counter{std::random_device{}()};
    tmp += fmt::format(".{:08x}.tmp", counter++);
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
            throw std::runtime_error(
                fmt::format("não foi possível gravar {}: {}", path.string(), std::strerror(errno)));
        }
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(tmp, ignored);
            throw std::runtime_error(fmt::format("não foi possível gravar {}", path.string()));
        }
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw std::runtime_error(
            fmt::format("não foi possível gravar {}: {}", path.string(), ec.message()));
    }
}

}  // namespace tervane::common
