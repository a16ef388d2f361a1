#pragma once
// The agent log: logger "tervaneagent" at INFO, records "%Y-%m-%d %H:%M:%S msg" in local
// time, kept in LOG_RING and written to a file rotated at LOG_ROTACAO (platform/rotacao.h).
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rotacao.h"

namespace tervane::agent {

namespace fs = std::filesystem;

constexpr size_t LOG_RING_MAX = 800;
// tervane_agent.log and the service's output: 5 MB each, with three older files, 20 MB in all.
constexpr platform::Rotacao LOG_ROTACAO{5 * 1024 * 1024, 3};
// A log viewer reads this much of a file's end first, and at most LOG_LEITURA_MAX.
constexpr size_t LOG_LEITURA = 64 * 1024;
constexpr size_t LOG_LEITURA_MAX = 1024 * 1024;

// The file candidates in order: tervane_agent.log and tervane_agent_<pid>.log in the data
// folder, then tervane_agent.log in TEMP (`temp`, UTF-8; the current folder when unset or empty).
std::vector<fs::path> _log_candidatos(const fs::path& data, int pid, const char* temp);
// Sets up the logger over the first candidate that opens for appending; returns it, or an
// empty path when none opened and the ring alone keeps the log.
fs::path _setup_log(const std::vector<fs::path>& candidatos);
fs::path _setup_log(const fs::path& data);
// A process that could not open the shared log writes its own; those untouched for
// LOG_RESERVA_IDADE are removed at every start, so a folder whose log stays unwritable does
// not fill with one file per start.
constexpr auto LOG_RESERVA_IDADE = std::chrono::hours(24 * 30);
void _podar_reservas(const fs::path& data, fs::file_time_type agora);

// One INFO record; line breaks inside stay in the one record.
void log_info(std::string_view msg);
// LOG_RING, oldest first.
std::vector<std::string> log_ring();

// The last `n` lines of a log, read from the end of its file and, while they are not enough,
// from the end of each older file before it. Lines end at "\n" (a "\r" before it is dropped);
// a line the read cut at its start is left out. Oldest file first; an empty or unreadable
// file has no part.
struct TrechoLog {
    fs::path arquivo;
    std::vector<std::string> linhas;
};
std::vector<TrechoLog> _cauda_log(const fs::path& arquivo, size_t n);

// The stream that stands for standard output during a cycle: trailing white space removed,
// whatever is left becomes one record, leading blanks kept.
void _stdout_to_log(std::string_view texto);

}  // namespace tervane::agent
