#include "agent/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>

#include "common/clock.h"
#include "common/files.h"
#include "common/unicode.h"
#include "platform/ambiente.h"
#include "platform/cauda.h"
#include "platform/processo.h"

namespace tervane::agent {
namespace {

// The log file and LOG_RING, behind one lock. The file takes every record in one append and
// is rotated the same way by every writer, so the service, a tray agent and the tools can
// share it without losing or splitting records; "\n" ends a record on every system, so the
// file reads the same wherever it was written.
struct Log {
    std::mutex mtx;
    bool ativo = false;
    std::unique_ptr<platform::LogRotativo> arquivo;
    std::deque<std::string> ring;
};

Log& _log() {
    static Log log;
    return log;
}

}  // namespace

std::vector<fs::path> _log_candidatos(const fs::path& data, int pid, const char* temp) {
    const fs::path pasta_temp = temp && *temp ? common::utf8_path(temp) : fs::current_path();
    return {data / "tervane_agent.log", data / ("tervane_agent_" + std::to_string(pid) + ".log"),
            pasta_temp / "tervane_agent.log"};
}

fs::path _setup_log(const std::vector<fs::path>& candidatos) {
    std::unique_ptr<platform::LogRotativo> arquivo;
    fs::path aberto;
    for (const auto& c : candidatos) {
        try {
            arquivo = std::make_unique<platform::LogRotativo>(c, LOG_ROTACAO);
            aberto = c;
            break;
        } catch (const std::runtime_error&) {
        }
    }
    Log& log = _log();
    std::lock_guard lock(log.mtx);
    log.arquivo = std::move(arquivo);
    log.ativo = true;
    return aberto;
}

void _podar_reservas(const fs::path& data, fs::file_time_type agora) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(data, ec)) {
        const std::string nome = common::utf8_name(e.path().filename());
        const std::string_view meio =
            std::string_view(nome).substr(0, nome.size() >= 4 ? nome.size() - 4 : 0);
        if (!nome.starts_with("tervane_agent_") || !nome.ends_with(".log") || meio.size() <= 14 ||
            meio.substr(14).find_first_not_of("0123456789") != std::string_view::npos) {
            continue;
        }
        std::error_code ec_t;
        const auto t = e.last_write_time(ec_t);
        if (!ec_t && agora - t > LOG_RESERVA_IDADE) fs::remove(e.path(), ec_t);
    }
}

fs::path _setup_log(const fs::path& data) {
    _podar_reservas(data, fs::file_time_type::clock::now());
    const auto temp = platform::variavel("TEMP");
    return _setup_log(_log_candidatos(data, static_cast<int>(platform::id_processo()),
                                      temp ? temp->c_str() : nullptr));
}

void log_info(std::string_view msg) {
    Log& log = _log();
    std::lock_guard lock(log.mtx);
    if (!log.ativo) return;
    // The time is the agent's own clock.
    std::string registro =
        fmt::format("{} {}\n", common::format_time(common::local_now(), "%Y-%m-%d %H:%M:%S"), msg);
    if (log.arquivo) {
        try {
            log.arquivo->anexar(registro);
        } catch (const std::runtime_error&) {
            // A full disk or a lost share loses the file's copy; the ring still has it.
        }
    }
    registro.pop_back();
    log.ring.push_back(std::move(registro));
    while (log.ring.size() > LOG_RING_MAX) log.ring.pop_front();
}

std::vector<std::string> log_ring() {
    Log& log = _log();
    std::lock_guard lock(log.mtx);
    return {log.ring.begin(), log.ring.end()};
}

namespace {

struct Fim {
    std::vector<std::string> linhas;
    bool inicio = false;  // the whole file was read
};

// The complete lines of what was read; the first is cut unless the read began the file.
std::vector<std::string> partir(std::string_view bytes, bool inicio) {
    std::vector<std::string> linhas;
    size_t ini = 0;
    if (!inicio) {
        ini = bytes.find('\n');
        if (ini == std::string_view::npos) return linhas;
        ++ini;
    }
    while (ini < bytes.size()) {
        size_t fim = bytes.find('\n', ini);
        if (fim == std::string_view::npos) fim = bytes.size();
        std::string_view l = bytes.substr(ini, fim - ini);
        if (l.ends_with('\r')) l.remove_suffix(1);
        linhas.emplace_back(l);
        ini = fim + 1;
    }
    return linhas;
}

// A larger read only for lines longer than usual.
Fim ultimas(const fs::path& arquivo, size_t n) {
    for (size_t ler = LOG_LEITURA;; ler = std::min(ler * 4, LOG_LEITURA_MAX)) {
        const platform::Cauda c = platform::ler_cauda(arquivo, ler);
        std::vector<std::string> linhas = partir(c.bytes, c.inicio);
        if (linhas.size() >= n || c.inicio || ler == LOG_LEITURA_MAX) {
            if (linhas.size() > n)
                linhas.erase(linhas.begin(), linhas.end() - static_cast<long>(n));
            return {std::move(linhas), c.inicio};
        }
    }
}

}  // namespace

std::vector<TrechoLog> _cauda_log(const fs::path& arquivo, size_t n) {
    std::vector<TrechoLog> trechos;
    for (int k = 0; k <= LOG_ROTACAO.antigos && n > 0; ++k) {
        const fs::path f = k == 0 ? arquivo : platform::arquivo_antigo(arquivo, k);
        Fim fim;
        try {
            fim = ultimas(f, n);
        } catch (const std::runtime_error&) {
            continue;  // not there (yet, or any more)
        }
        n -= fim.linhas.size();
        if (!fim.linhas.empty()) trechos.push_back({f, std::move(fim.linhas)});
        if (!fim.inicio) break;
    }
    std::reverse(trechos.begin(), trechos.end());
    return trechos;
}

void _stdout_to_log(std::string_view texto) {
    const std::string linha = common::rstrip(texto);
    if (!linha.empty()) log_info(linha);
}

}  // namespace tervane::agent
