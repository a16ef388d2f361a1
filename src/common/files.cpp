#include "common/files.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>

#include "platform/abrir.h"

namespace tervane::common {
namespace {

constexpr int RENOMEAR_TENTATIVAS = 100;  // 5 s

struct Fecha {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

}  // namespace

std::string utf8_name(const fs::path& path) {
    const std::u8string u = path.u8string();
    return std::string(u.begin(), u.end());
}

fs::path utf8_path(std::string_view utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string read_file(const fs::path& path) {
    const auto falha = [&] {
        return std::runtime_error(
            fmt::format("não foi possível ler {}: {}", utf8_name(path), std::strerror(errno)));
    };
    const std::unique_ptr<std::FILE, Fecha> f(platform::abrir_arquivo(path, "rb"));
    if (!f) throw falha();
    std::string out;
    char bloco[8192];
    for (size_t n; (n = std::fread(bloco, 1, sizeof bloco, f.get())) > 0;) out.append(bloco, n);
    // A folder opens on Linux and fails at the first read: an error, not an empty file.
    if (std::ferror(f.get())) throw falha();
    return out;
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

void write_file(const fs::path& path, std::string_view content,
                const std::function<void(const fs::path&)>& antes_de_trocar) {
    fs::path tmp = path;
    static std::atomic<unsigned> counter{std::random_device{}()};
    tmp += fmt::format(".{:08x}.tmp", counter++);
    {
        std::FILE* out = platform::abrir_arquivo(tmp, "wb");
        if (!out) {
            throw std::runtime_error(fmt::format("não foi possível gravar {}: {}", utf8_name(path),
                                                 std::strerror(errno)));
        }
        const bool ok = std::fwrite(content.data(), 1, content.size(), out) == content.size();
        if (std::fclose(out) != 0 || !ok) {
            std::error_code ignored;
            fs::remove(tmp, ignored);
            throw std::runtime_error(fmt::format("não foi possível gravar {}", utf8_name(path)));
        }
    }
    if (antes_de_trocar) {
        try {
            antes_de_trocar(tmp);
        } catch (...) {
            std::error_code ignored;
            fs::remove(tmp, ignored);
            throw;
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
