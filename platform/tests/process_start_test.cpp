#include "platform/process_start.h"

#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A write past the file-size limit, in a child: its exit code says what the
// write answered (0 EFBIG, 1 anything else), a signal what ended it.
int WritePastTheLimit(const std::string& file, bool ignoreTheSignal)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (ignoreTheSignal) quil::IgnoreFileSizeLimitSignal();
        rlimit small{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &small);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        static char block[8192] = {};
        ssize_t written = ::write(fd, block, sizeof block);  // a short write up to the limit
        written = ::write(fd, block, sizeof block);
        ::_exit(written < 0 && errno == EFBIG ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(ProcessStart, AWritePastTheFileSizeLimitFailsInsteadOfEndingTheProgram)
{
    quil::test::TempDir dir;
    const int unguarded = WritePastTheLimit((dir.Path() / "a").string(), false);
    ASSERT_TRUE(WIFSIGNALED(unguarded));
    EXPECT_EQ(WTERMSIG(unguarded), SIGXFSZ);
    const int guarded = WritePastTheLimit((dir.Path() / "b").string(), true);
    ASSERT_TRUE(WIFEXITED(guarded)) << "signal " << WTERMSIG(guarded);
    EXPECT_EQ(WEXITSTATUS(guarded), 0) << "the write answers EFBIG";
}

}  // namespace
