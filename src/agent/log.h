#pragma once
// The agent log: logger "tervaneagent" at INFO, records "%Y-%m-%d %H:%M:%S msg" in local
// time, written to a file that is never rotated and kept in LOG_RING.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tervane::agent {

namespace fs = std::filesystem;

constexpr size_t LOG_RING_MAX = 800;

// The file candidates in order: tervane_agent.log and tervane_agent_<pid>.log in the data
// folder, then tervane_agent.log in TEMP (`temp`, UTF-8; the current folder when unset or empty).
std::vector<fs::path> _log_candidatos(const fs::path& data, int pid, const char* temp);
// Sets up the logger over the first candidate that opens for appending; returns it, or an
// empty path when none opened and the ring alone keeps the log.
fs::path _setup_log(const std::vector<fs::path>& candidatos);
fs::path _setup_log(const fs::path& data);

// One INFO record; line breaks inside stay in the one record.
void log_info(std::string_view msg);
// LOG_RING, oldest first.
std::vector<std::string> log_ring();

// The stream that stands for standard output during a cycle: trailing white space removed,
// whatever is left becomes one record, leading blanks kept.
void _stdout_to_log(std::string_view texto);

}  // namespace tervane::agent
