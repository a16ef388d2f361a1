#include "notify/pasta_run.h"

#include <fmt/format.h>

#include <random>
#include <stdexcept>
#include <string>

#include "common/files.h"

namespace tervane::notify {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view INICIO = "tervane_run_";
constexpr std::string_view SUFIXO_TRAVA = ".lock";
constexpr const char* MARCA_MANTER = "MANTER";
constexpr int TENTATIVAS = 20;

fs::path sem_sufixo(const fs::path& trava) {
    std::string nome = common::utf8_name(trava.filename());
    nome.resize(nome.size() - SUFIXO_TRAVA.size());
    return trava.parent_path() / common::utf8_path(nome);
}

// Folders whose lock nobody holds belong to runs that died; kept folders stay.
void varrer(const fs::path& temp) {
    std::error_code ec;
    for (fs::directory_iterator it(temp, ec), fim; !ec && it != fim; it.increment(ec)) {
        const std::string nome = common::utf8_name(it->path().filename());
        if (!nome.starts_with(INICIO) || !nome.ends_with(SUFIXO_TRAVA)) continue;
        try {
            auto trava = platform::FileLock::try_lock(it->path());
            if (!trava) continue;
            const fs::path pasta = sem_sufixo(it->path());
            std::error_code e2;
            if (!fs::exists(pasta / MARCA_MANTER, e2)) fs::remove_all(pasta, e2);
            trava.reset();
            fs::remove(it->path(), e2);
        } catch (const std::exception&) {
            // Another account's run, or a file in use: not ours to clear.
        }
    }
}

}  // namespace

PastaRun::PastaRun(const fs::path& temp, std::string_view prefixo) {
    varrer(temp);
    std::random_device aleatorio;
    for (int i = 0; i < TENTATIVAS && !trava_; ++i) {
        const std::string nome =
            fmt::format("{}{}_{:08x}{:08x}", INICIO, prefixo, aleatorio(), aleatorio());
        const fs::path trava = temp / common::utf8_path(nome + std::string(SUFIXO_TRAVA));
        const fs::path pasta = temp / common::utf8_path(nome);
        std::error_code ec;
        if (fs::exists(trava, ec) || fs::exists(pasta, ec)) continue;
        // The lock first: a sweeping run never takes a folder whose lock is held.
        auto t = platform::FileLock::try_lock(trava);
        if (!t) continue;
        if (!fs::create_directory(pasta, ec)) continue;
        fs::permissions(pasta, fs::perms::owner_all, fs::perm_options::replace, ec);
        if (ec) {
            fs::remove(pasta, ec);
            throw std::runtime_error(
                fmt::format("{}: nao consegui restringir a pasta", common::utf8_name(pasta)));
        }
        pasta_ = pasta;
        arquivo_trava_ = trava;
        trava_ = std::move(t);
    }
    if (!trava_) {
        throw std::runtime_error(
            fmt::format("{}: nao consegui criar uma pasta temporaria", common::utf8_name(temp)));
    }
}

PastaRun::~PastaRun() {
    std::error_code ec;
    if (!manter_) fs::remove_all(pasta_, ec);
    trava_.reset();
    fs::remove(arquivo_trava_, ec);
}

void PastaRun::manter() {
    if (manter_) return;
    common::write_file(pasta_ / MARCA_MANTER, "");
    manter_ = true;
}

}  // namespace tervane::notify
