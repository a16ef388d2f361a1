#include "agent/config/paths.h"

#include "common/files.h"
#include "platform/ambiente.h"
#include "platform/program_dir.h"

namespace tervane::config {
namespace {

bool definido(const char* v) {
    return v != nullptr && *v != '\0';
}

bool arquivo_existe(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}

}  // namespace

fs::path base_dir() {
    return platform::program_dir();
}

fs::path data_dir_em(const char* programdata, const char* allusersprofile, const fs::path& base) {
    const fs::path root = definido(programdata)       ? common::utf8_path(programdata)
                          : definido(allusersprofile) ? common::utf8_path(allusersprofile)
                                                      : base;
    const fs::path dir = root / "Velmora" / "TervaneAgent";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec)) return base;
    return dir;
}

fs::path data_dir() {
    // The system's own answer first: a service's environment may lack PROGRAMDATA or, under
    // wine, hold the Public folder in it.
    auto programdata = platform::pasta_dados_comum();
    if (!programdata || programdata->empty()) programdata = platform::variavel("PROGRAMDATA");
    const auto allusersprofile = platform::variavel("ALLUSERSPROFILE");
    return data_dir_em(programdata ? programdata->c_str() : nullptr,
                       allusersprofile ? allusersprofile->c_str() : nullptr, base_dir());
}

bool packaged_build() {
    return TERVANE_PACKAGED != 0;
}

fs::path packaged_runtime_dir() {
    return TERVANE_RUNTIME_DIR;
}

fs::path resolver_fbclient(bool packaged, const fs::path& runtime_dir, const fs::path& base,
                           std::string_view c6_fbclient) {
    const fs::path candidatos[] = {
        packaged ? runtime_dir / platform::fbclient_file() : fs::path(),
        common::utf8_path(c6_fbclient),
        base / platform::fbclient_file(),
    };
    for (const auto& c : candidatos) {
        if (arquivo_existe(c)) return c;
    }
    // Connecting then fails with the driver's own message.
    return platform::fbclient_system();
}

fs::path fbclient_override(bool packaged, const fs::path& resolved, const AgentCfg& agent) {
    if (packaged || !agent.is_object()) return resolved;
    const auto it = agent.find("fbclient");
    if (it == agent.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
        return resolved;
    }
    const auto& texto = it->get_ref<const std::string&>();
    // agent.json is UTF-8 whatever the system's narrow code page is.
    return fs::path(std::u8string(texto.begin(), texto.end()));
}

fs::path fbclient_do_processo(const AgentCfg& agent) {
    const fs::path resolved =
        resolver_fbclient(packaged_build(), packaged_runtime_dir(), base_dir(),
                          platform::variavel("C6_FBCLIENT").value_or(""));
    return fbclient_override(packaged_build(), resolved, agent);
}

}  // namespace tervane::config
