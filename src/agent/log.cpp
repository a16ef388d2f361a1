#include "agent/log.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <deque>
#include <mutex>

#include "common/clock.h"
#include "common/files.h"
#include "common/unicode.h"
#include "platform/ambiente.h"
#include "platform/anexo.h"
#include "platform/processo.h"

namespace tervane::agent {
namespace {

constexpr const char* LOGGER = "tervaneagent";

std::mutex ring_mtx;
std::deque<std::string> LOG_RING;

// _RingHandler: every record, already formatted, into LOG_RING.
class RingSink : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        std::lock_guard lock(ring_mtx);
        LOG_RING.emplace_back(msg.payload.data(), msg.payload.size());
        while (LOG_RING.size() > LOG_RING_MAX) LOG_RING.pop_front();
    }
    void flush_() override {}
};

// The log file: every record in one append, so the service, a tray agent and the tools
// can share it without losing or splitting records.
class AnexoSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit AnexoSink(const fs::path& file) : arquivo_(file) {}

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t buf;
        formatter_->format(msg, buf);
        arquivo_.anexar(std::string_view(buf.data(), buf.size()));
    }
    void flush_() override {}

private:
    platform::ArquivoAnexo arquivo_;
};

}  // namespace

std::vector<fs::path> _log_candidatos(const fs::path& data, int pid, const char* temp) {
    const fs::path pasta_temp = temp && *temp ? common::utf8_path(temp) : fs::current_path();
    return {data / "tervane_agent.log", data / ("tervane_agent_" + std::to_string(pid) + ".log"),
            pasta_temp / "tervane_agent.log"};
}

fs::path _setup_log(const std::vector<fs::path>& candidatos) {
    std::vector<spdlog::sink_ptr> sinks;
    fs::path aberto;
    for (const auto& c : candidatos) {
        try {
            sinks.push_back(std::make_shared<AnexoSink>(c));
            aberto = c;
            break;
        } catch (const std::runtime_error&) {
        }
    }
    sinks.push_back(std::make_shared<RingSink>());
    auto logger = std::make_shared<spdlog::logger>(LOGGER, sinks.begin(), sinks.end());
    // The time is the agent's own clock, written by log_info; "\n" ends a record on every
    // system, so the file reads the same wherever it was written.
    logger->set_formatter(
        std::make_unique<spdlog::pattern_formatter>("%v", spdlog::pattern_time_type::local, "\n"));
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::info);  // other processes append to the same file
    spdlog::drop(LOGGER);
    spdlog::register_logger(logger);
    return aberto;
}

fs::path _setup_log(const fs::path& data) {
    const auto temp = platform::variavel("TEMP");
    return _setup_log(_log_candidatos(data, static_cast<int>(platform::id_processo()),
                                      temp ? temp->c_str() : nullptr));
}

void log_info(std::string_view msg) {
    const auto logger = spdlog::get(LOGGER);
    if (!logger) return;
    logger->info("{} {}", common::format_time(common::local_now(), "%Y-%m-%d %H:%M:%S"), msg);
}

std::vector<std::string> log_ring() {
    std::lock_guard lock(ring_mtx);
    return {LOG_RING.begin(), LOG_RING.end()};
}

void _stdout_to_log(std::string_view texto) {
    const std::string linha = common::rstrip(texto);
    if (!linha.empty()) log_info(linha);
}

}  // namespace tervane::agent
