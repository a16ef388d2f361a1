#include "erp/firebird.h"

#include <fmt/format.h>

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "common/encoding.h"
#include "common/unicode.h"
#include "platform/dynlib.h"
#include "platform/program_dir.h"
#include "platform/sinais.h"

namespace tervane::erp {

namespace {

std::mutex mu;
std::filesystem::path chosen;
std::optional<std::string> recusada;
std::map<std::filesystem::path, detail::fb::IMaster*> loaded;

}  // namespace

void set_fbclient(const std::filesystem::path& path) {
    std::lock_guard lock(mu);
    chosen = path;
}

void recusar_fbclient(std::string motivo) {
    std::lock_guard lock(mu);
    recusada = std::move(motivo);
}

std::optional<std::string> detail::fbclient_recusada() {
    std::lock_guard lock(mu);
    return recusada;
}

std::filesystem::path fbclient() {
    std::lock_guard lock(mu);
    return chosen.empty() ? platform::fbclient_system() : chosen;
}

namespace detail {

fb::IMaster* master(const std::filesystem::path& file) {
    std::lock_guard lock(mu);
    if (const auto it = loaded.find(file); it != loaded.end()) return it->second;
    // The client traps SIGTERM/SIGINT to shut its connections down; without a handler of
    // ours before it, a stopped service would go on running with every connection refused.
    platform::terminar_ao_sinal();
    void* lib = platform::load_library(file);
    const auto get = reinterpret_cast<fb::IMaster* (*)()>(
        platform::library_symbol(lib, "fb_get_master_interface"));
    if (!get) {
        throw std::runtime_error(
            fmt::format("{} não é a biblioteca cliente do Firebird (falta fb_get_master_interface)",
                        std::string(reinterpret_cast<const char*>(file.u8string().c_str()))));
    }
    fb::IMaster* m = get();
    loaded.emplace(file, m);
    return m;
}

std::string status_text(fb::IUtil* util, fb::IStatus* status) {
    char buf[4096] = {};
    util->formatStatus(buf, sizeof buf - 1, status);
    // Names the server echoes come back as they were sent (UTF-8); its own texts may be in
    // the connection's WIN1252.
    const std::string text(buf, strnlen(buf, sizeof buf));
    return common::drop_invalid_utf8(text) == text ? text : common::win1252_to_utf8(text);
}

}  // namespace detail

}  // namespace tervane::erp
