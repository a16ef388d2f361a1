#pragma once
// Progress lines. They go to standard output unless a cycle has put a sink in its place.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tervane::common {

// One line; the line break is added here.
void say(std::string_view line);
// Replaces standard output for every thread of the process; an empty sink restores it.
void set_output_sink(std::function<void(std::string_view)> sink);

// While alive, the lines this thread says are kept here instead, so work done side by side
// can be shown in the order a reader expects (say them later, in turn).
class Captura {
public:
    Captura();
    ~Captura();
    Captura(const Captura&) = delete;
    Captura& operator=(const Captura&) = delete;
    std::vector<std::string> linhas;

private:
    Captura* anterior;
};

}  // namespace tervane::common
