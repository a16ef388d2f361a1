#include "platform/rotacao.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/filelock.h"

namespace tervane::platform {
namespace {

namespace fs = std::filesystem;

// A file that will not rotate is not tried at every record, only once it grew this much more.
constexpr uint64_t REPETIR_APOS = 64 * 1024;

}  // namespace

fs::path arquivo_antigo(const fs::path& arquivo, int n) {
    fs::path nome = arquivo.stem();
    nome += "." + std::to_string(n);
    nome += arquivo.extension();
    return arquivo.parent_path() / nome;
}

bool rodar(const fs::path& arquivo, const Rotacao& r) {
    fs::path trava = arquivo;
    trava += ".lock";
    const auto vez = FileLock::lock(trava);
    std::error_code ec;
    const auto tamanho = fs::file_size(arquivo, ec);
    if (ec || tamanho < r.limite) return true;
    // Oldest first: each rename replaces the file one up, the last one the oldest kept.
    for (int n = std::max(r.antigos, 1); n >= 1; --n) {
        const fs::path de = n == 1 ? arquivo : arquivo_antigo(arquivo, n - 1);
        if (!fs::exists(de, ec)) continue;
        fs::rename(de, arquivo_antigo(arquivo, n), ec);
        if (ec) return false;
    }
    detail::criar_como(arquivo, arquivo_antigo(arquivo, 1));
    return true;
}

LogRotativo::LogRotativo(fs::path arquivo, Rotacao r)
    : arquivo_(std::move(arquivo)), r_(r), anexo_(std::make_unique<ArquivoAnexo>(arquivo_)) {}

void LogRotativo::anexar(std::string_view registro) {
    if (anexo_->tamanho() >= std::max(r_.limite, adiado_)) {
        bool feito = false;
        try {
            feito = rodar(arquivo_, r_);
            anexo_ = std::make_unique<ArquivoAnexo>(arquivo_);
        } catch (const std::runtime_error&) {
            feito = false;  // the record goes where the open handle writes; nothing is lost
        }
        adiado_ = feito ? 0 : anexo_->tamanho() + REPETIR_APOS;
    }
    anexo_->anexar(registro);
}

}  // namespace tervane::platform
