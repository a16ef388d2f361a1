#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "platform/dynlib.h"
#include "platform/program_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace tervane::platform;

// A DLL planted in the current folder is never what a bare name loads; a full path is.
TEST(Dynlib, ABareNameNeverLoadsFromTheCurrentFolder) {
    const fs::path origem = libcurl_file();
    ASSERT_TRUE(fs::exists(origem)) << origem;
    const fs::path dir =
        fs::temp_directory_path() / ("tervane_dll_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    fs::copy_file(origem, dir / "plantada.dll");
    const fs::path antes = fs::current_path();
    fs::current_path(dir);
    EXPECT_THROW(load_library("plantada.dll"), std::runtime_error);
    EXPECT_NE(load_library(dir / "plantada.dll"), nullptr);
    fs::current_path(antes);
}

}  // namespace
