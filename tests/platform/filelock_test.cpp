#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "platform/filelock.h"

namespace {

namespace fs = std::filesystem;
using tervane::platform::FileLock;

struct Pasta {
    fs::path p = fs::temp_directory_path() / ("trava-" + std::to_string(std::random_device{}()));
    Pasta() { fs::create_directories(p); }
    ~Pasta() { fs::remove_all(p); }
};

TEST(FileLock, OneHolderAtATimeAndTheFileOpenToEveryAccount) {
    Pasta pasta;
    const fs::path arquivo = pasta.p / "trava.lock";
    auto primeira = FileLock::try_lock(arquivo);
    ASSERT_TRUE(primeira);
    // Created for every account whatever the umask, so a tray agent under another user can
    // lock the file the service made.
    constexpr auto todos = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::group_write | fs::perms::others_read |
                           fs::perms::others_write;
    EXPECT_EQ(fs::status(arquivo).permissions() & fs::perms::all, todos);
    EXPECT_FALSE(FileLock::try_lock(arquivo));
    primeira.reset();
    // An existing file that is only readable still locks: reading is all flock needs.
    fs::permissions(arquivo,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_TRUE(FileLock::try_lock(arquivo));
    EXPECT_THROW(FileLock::try_lock(pasta.p / "nao" / "existe.lock"), std::runtime_error);
}

}  // namespace
