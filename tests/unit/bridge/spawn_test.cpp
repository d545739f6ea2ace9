#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"
#include "platform/process/process_start.h"

namespace seq {
namespace {

using Outcome = SpawnResult::Outcome;

TEST(SpawnAndWait, GivesTheExitCodeOrTheSignal) {
    SpawnResult r = spawn_and_wait({"/bin/sh", "-c", "exit 7"});
    EXPECT_EQ(r.outcome, Outcome::ran);
    EXPECT_EQ(r.exit_code, 7);

    r = spawn_and_wait({"/bin/sh", "-c", "kill -TERM $$"});
    EXPECT_EQ(r.outcome, Outcome::ran);
    EXPECT_EQ(r.exit_code, 128 + SIGTERM);
}

// A program that does not exist must not look like one that ran and said 127.
TEST(SpawnAndWait, WhatCannotRunIsCannotStart) {
    test::TempDir dir;
    test::write_file(dir / "plain.txt", "not a program");
    test::write_file(dir / "garbage", "\x7f" "ELF but not really");
    ::chmod((dir / "garbage").c_str(), 0755);
    for (const std::string& path : {std::string("/no/such/program"), std::string(""),
                                    dir.path().string(), (dir / "plain.txt").string(),
                                    (dir / "garbage").string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(spawn_and_wait({path}).outcome, Outcome::cannot_start);
    }
    EXPECT_FALSE(can_start((dir / "plain.txt").string()));
    EXPECT_FALSE(can_start(dir.path().string()));
    EXPECT_EQ(spawn_and_wait({}).outcome, Outcome::cannot_start);
    EXPECT_TRUE(can_start("/bin/sh"));
}

TEST(SpawnAndWait, HandsOnTheGivenEnvironmentOnly) {
    char entry[] = "SEQ_PROBE=given";
    char* env[] = {entry, nullptr};
    const SpawnResult r =
        spawn_and_wait({"/bin/sh", "-c", "test \"$SEQ_PROBE\" = given && test -z \"$HOME\""}, env);
    EXPECT_EQ(r.outcome, Outcome::ran);
    EXPECT_EQ(r.exit_code, 0);
}

// The tool ignores SIGINT and SIGQUIT while its child runs; the child must
// still be stoppable by Ctrl+C.
TEST(SpawnAndWait, TheChildGetsInterruptWithItsDefaultAction) {
    struct sigaction ignore {}, saved_int{}, saved_quit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &saved_int);
    ::sigaction(SIGQUIT, &ignore, &saved_quit);
    const SpawnResult interrupted = spawn_and_wait({"/bin/sh", "-c", "kill -INT $$; exit 0"});
    const SpawnResult quit = spawn_and_wait({"/bin/sh", "-c", "kill -QUIT $$; exit 0"});
    ::sigaction(SIGINT, &saved_int, nullptr);
    ::sigaction(SIGQUIT, &saved_quit, nullptr);
    EXPECT_EQ(interrupted.exit_code, 128 + SIGINT);
    EXPECT_EQ(quit.exit_code, 128 + SIGQUIT);
}

// A parent may leave SIGCHLD ignored; the child is then reaped unseen and
// its end is unknown, which must never read as a success. Taking the
// default back lets the wait see the end again.
TEST(SpawnAndWait, AnEndThatCannotBeSeenIsNoSuccess) {
    struct sigaction ignore {}, saved{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGCHLD, &ignore, &saved);
    const SpawnResult unseen = spawn_and_wait({"/bin/sh", "-c", "exit 0"});
    take_default_child_signal();
    const SpawnResult seen = spawn_and_wait({"/bin/sh", "-c", "exit 7"});
    ::sigaction(SIGCHLD, &saved, nullptr);
    EXPECT_EQ(unseen.outcome, Outcome::end_unknown);
    EXPECT_EQ(seen.outcome, Outcome::ran);
    EXPECT_EQ(seen.exit_code, 7);
}

TEST(OwnExecutableDirectory, IsWhereThisTestProgramLives) {
    EXPECT_EQ(own_executable_directory(), std::filesystem::canonical(TESTS_BIN_DIR).string());
}

}  // namespace
}  // namespace seq
