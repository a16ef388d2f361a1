#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "agent/pasta_temp.h"
#include "platform/filelock.h"

namespace {

using tervane::testing::PastaTemp;

namespace fs = std::filesystem;
using tervane::platform::FileLock;

TEST(FileLock, OneHolderAtATimeAndTheFileOpenToEveryAccount) {
    PastaTemp pasta;
    const fs::path arquivo = pasta.dir / "trava.lock";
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
    fs::permissions(arquivo, todos);  // Windows deletes no read-only file
    EXPECT_THROW(FileLock::try_lock(pasta.dir / "nao" / "existe.lock"), std::runtime_error);
}

}  // namespace
