#include "platform/autostart.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "common/files.h"

namespace tervane::platform {
namespace {

namespace fs = std::filesystem;

fs::path entrada() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");  // NOLINT(concurrency-mt-unsafe)
    const char* home = std::getenv("HOME");            // NOLINT(concurrency-mt-unsafe)
    const fs::path base = xdg && *xdg ? fs::path(xdg) : fs::path(home ? home : ".") / ".config";
    return base / "autostart" / "tervane-agent.desktop";
}

// Exec quoting of the desktop entry format: the path in double quotes, with \ " ` $ escaped.
std::string citar(const fs::path& exe) {
    std::string out = "\"";
    for (char c : exe.string()) {
        if (c == '"' || c == '\\' || c == '`' || c == '$') out += "\\\\";
        out += c;
    }
    return out + "\"";
}

}  // namespace

const char* rotulo_autostart() {
    return "Iniciar com a sessão";
}

bool autostart_on() {
    std::ifstream in(entrada());
    std::string linha;
    while (std::getline(in, linha)) {
        if (linha.starts_with("Exec=")) return linha.size() > 5;
    }
    return false;
}

void autostart_set(bool on, const fs::path& exe) {
    try {
        const fs::path arquivo = entrada();
        if (!on) {
            std::error_code ec;
            fs::remove(arquivo, ec);
            return;
        }
        fs::create_directories(arquivo.parent_path());
        std::ostringstream o;
        o << "[Desktop Entry]\nType=Application\nName=Tervane Agent\nExec=" << citar(exe)
          << "\nX-GNOME-Autostart-enabled=true\n";
        common::write_file(arquivo, o.str());
    } catch (const std::exception&) {
        // The check mark shows what is really there.
    }
}

}  // namespace tervane::platform
