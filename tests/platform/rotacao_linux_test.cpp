// Linux: the file a rotation starts keeps the mode and owner of the one it follows, so a root
// service's rotation does not shut out a user's tray agent that writes the same log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "agent/pasta_temp.h"
#include "platform/rotacao.h"

namespace {

using tervane::platform::LogRotativo;
using tervane::testing::PastaTemp;

struct stat estado(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st;
}

TEST(RotacaoLinux, TheNewFileKeepsTheModeAndOwnerOfTheRotatedOne) {
    const PastaTemp t;
    const auto log = t.escrever("tervane_agent.log", std::string(100, '.'));
    ASSERT_EQ(::chmod(log.c_str(), 0666), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(log.c_str(), 65534, 65534), 0);
    }
    const mode_t antes = ::umask(022);
    {
        LogRotativo l(log, {100, 1});
        l.anexar("novo\n");
    }
    ::umask(antes);
    const struct stat novo = estado(log);
    EXPECT_EQ(novo.st_mode & 0777, 0666u);
    if (root) {
        EXPECT_EQ(novo.st_uid, 65534u);
    }
    EXPECT_EQ(novo.st_size, 5);
}

}  // namespace
