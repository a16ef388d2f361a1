#pragma once
// A fresh folder per test, removed afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace tervane::testing {

namespace fs = std::filesystem;

struct PastaTemp {
    fs::path dir;
    PastaTemp() {
        static std::mt19937_64 rng{std::random_device{}()};
        dir = fs::temp_directory_path() / ("tervane_agent_" + std::to_string(rng()));
        fs::create_directories(dir);
    }
    ~PastaTemp() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    PastaTemp(const PastaTemp&) = delete;
    PastaTemp& operator=(const PastaTemp&) = delete;

    fs::path escrever(const fs::path& nome, std::string_view conteudo) const {
        const fs::path p = dir / nome;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << conteudo;
        return p;
    }
};

inline std::string ler(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace tervane::testing
