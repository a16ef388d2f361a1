#include "common/output.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace tervane::common {
namespace {

std::mutex mtx;
std::function<void(std::string_view)> current_sink;
thread_local Captura* captura = nullptr;

}  // namespace

void say(std::string_view line) {
    if (captura) {
        captura->linhas.emplace_back(line);
        return;
    }
    std::lock_guard lock(mtx);
    if (current_sink) {
        current_sink(line);
        return;
    }
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void set_output_sink(std::function<void(std::string_view)> sink) {
    std::lock_guard lock(mtx);
    current_sink = std::move(sink);
}

Captura::Captura() : anterior(captura) {
    captura = this;
}

Captura::~Captura() {
    captura = anterior;
}

}  // namespace tervane::common
