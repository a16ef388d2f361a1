#include "erp/firebird.h"

#include <fmt/format.h>

#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

#include "common/encoding.h"
#include "platform/dynlib.h"

namespace tervane::erp {

namespace {

std::mutex mu;
std::filesystem::path chosen;
std::map<std::filesystem::path, detail::fb::IMaster*> loaded;

}  // namespace

void set_fbclient(const std::filesystem::path& path) {
    std::lock_guard lock(mu);
    chosen = path;
}

std::filesystem::path fbclient() {
    std::lock_guard lock(mu);
    return chosen.empty() ? platform::library_file("fbclient", 2) : chosen;
}

namespace detail {

fb::IMaster* master() {
    const std::filesystem::path file = fbclient();
    std::lock_guard lock(mu);
    if (const auto it = loaded.find(file); it != loaded.end()) return it->second;
    void* lib = platform::load_library(file);
    const auto get = reinterpret_cast<fb::IMaster* (*)()>(
        platform::library_symbol(lib, "fb_get_master_interface"));
    if (!get) {
        throw std::runtime_error(
            fmt::format("{} não é a biblioteca cliente do Firebird (falta fb_get_master_interface)",
                        file.string()));
    }
    fb::IMaster* m = get();
    loaded.emplace(file, m);
    return m;
}

std::string status_text(fb::IUtil* util, fb::IStatus* status) {
    char buf[4096] = {};
    util->formatStatus(buf, sizeof buf - 1, status);
    return common::win1252_to_utf8(std::string_view(buf, strnlen(buf, sizeof buf)));
}

}  // namespace detail

}  // namespace tervane::erp
