// Without libFuzzer: runs the harness once over every kept input (files or folders of them),
// so a regression fails the tests without fuzzing.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "apoio.h"
#include "common/files.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> entradas;
    for (int i = 1; i < argc; ++i) {
        const fs::path p = argv[i];
        if (fs::is_directory(p)) {
            for (const auto& e : fs::recursive_directory_iterator(p)) {
                if (e.is_regular_file()) entradas.push_back(e.path());
            }
        } else {
            entradas.push_back(p);
        }
    }
    std::sort(entradas.begin(), entradas.end());
    if (entradas.empty()) {
        std::fprintf(stderr, "nenhuma entrada para repetir\n");
        return 1;
    }
    for (const auto& e : entradas) {
        std::fprintf(stderr, "%s\n", e.string().c_str());
        const std::string dados = tervane::common::read_file(e);
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(dados.data()), dados.size());
    }
    std::printf("%zu entradas repetidas sem achado\n", entradas.size());
    return 0;
}
