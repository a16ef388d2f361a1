#include "agent/estado.h"

#include <mutex>

namespace tervane::agent {
namespace {

std::mutex mtx;
Estado STATE;

}  // namespace

Estado estado() {
    std::lock_guard lock(mtx);
    return STATE;
}

void mudar_estado(const std::function<void(Estado&)>& mudanca) {
    std::lock_guard lock(mtx);
    mudanca(STATE);
}

}  // namespace tervane::agent
