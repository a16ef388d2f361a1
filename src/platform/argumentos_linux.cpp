#include "platform/argumentos.h"

namespace tervane::platform {

std::vector<std::string> argumentos(int argc, char** argv) {
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

}  // namespace tervane::platform
