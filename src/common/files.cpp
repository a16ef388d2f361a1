#include "common/files.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tervane::common {
namespace {

constexpr int RENOMEAR_TENTATIVAS = 100;  // 5 s

}  // namespace

std::string utf8_name(const fs::path& path) {
    const std::u8string u = path.u8string();
    return std::string(u.begin(), u.end());
}

fs::path utf8_path(std::string_view utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error(
            fmt::format("não foi possível ler {}: {}", utf8_name(path), std::strerror(errno)));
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
            throw std::runtime_error(fmt::format("não foi possível gravar {}: {}", utf8_name(path),
                                                 std::strerror(errno)));
        }
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(tmp, ignored);
            throw std::runtime_error(fmt::format("não foi possível gravar {}", utf8_name(path)));
        }
    }
    // Windows refuses to replace a file another process has open (the service reading the
    // settings while the window saves them); such readers hold it for moments only.
    std::error_code ec;
    for (int tentativa = 0;; ++tentativa) {
        fs::rename(tmp, path, ec);
        if (!ec || ec != std::errc::permission_denied || tentativa == RENOMEAR_TENTATIVAS) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw std::runtime_error(
            fmt::format("não foi possível gravar {}: {}", utf8_name(path), ec.message()));
    }
}

}  // namespace tervane::common
