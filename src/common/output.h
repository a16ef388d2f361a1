#pragma once
// Progress lines. They go to standard output unless a cycle has put a sink in its place.
#include <functional>
#include <string_view>

namespace tervane::common {

// One line; the line break is added here.
void say(std::string_view line);
// Replaces standard output for every thread of the process; an empty sink restores it.
void set_output_sink(std::function<void(std::string_view)> sink);

}  // namespace tervane::common
