// Every hostile Targa file shown by the real picload on the real board
// server, on every board depth: "Error Reading File", a line naming the
// file and the cause, and exit code 1, or no message and exit code 0; each run ends in bounded time; the server
// keeps serving and drops no client.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/targplus_fixture.h"
#include "tests/hostile/hostile_targas.h"
#include "tests/support/launch_options.h"
#include "tests/support/piped_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace seq::test {
namespace {

class HostilePicload : public ::testing::TestWithParam<int> {};

PipedRun run_picload(const TempDir& dir, const BoardServer& board, std::vector<std::string> args) {
    LaunchOptions options;
    options.args = std::move(args);
    options.cwd = dir.path();
    options.env["TARGPLUS"] = board.socket_path().string();
    // A hang, not a speed limit: a run that has not ended by then never will.
    return run_piped(program("picload"), options, "", 60s);
}

TEST_P(HostilePicload, EveryFileEndsWithItsMessageAndTheBoardServesOn) {
    const int bits = GetParam();
    TempDir dir;
    BoardServer board(dir.path(), {.bits = bits, .snapshot = false});
    ASSERT_TRUE(board.ready()) << board.log();

    for (const HostileTarga& c : hostile_targas()) {
        SCOPED_TRACE(c.name + ": " + c.about + ", " + std::to_string(bits) + "-bit board");
        write_file(dir / c.name, c.bytes);
        std::vector<std::string> args = {c.name};
        if (c.position) {
            args.push_back(std::to_string(c.position->first));
            args.push_back(std::to_string(c.position->second));
        }
        const PipedRun run = run_picload(dir, board, args);
        if (outcome_on(c, bits) != Outcome::shown) {
            // The message, then one line on standard error with the file's
            // name and the cause.
            const std::string named = "Error Reading File\npicload: " + c.name + ": ";
            EXPECT_EQ(run.output.substr(0, named.size()), named) << run.output;
            EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 2) << run.output;
            if (outcome_on(c, bits) == Outcome::cut) {
                EXPECT_NE(run.output.find(": ends early: "), std::string::npos) << run.output;
            }
            EXPECT_EQ(run.exit_code, 1);
        } else {
            EXPECT_EQ(run.output, "");
            EXPECT_EQ(run.exit_code, 0);
        }
        ASSERT_TRUE(board.running()) << board.log();
    }
    // Every client ended its session properly: none was dropped.
    EXPECT_EQ(board.log().find("dropped"), std::string::npos) << board.log();
}

INSTANTIATE_TEST_SUITE_P(BoardDepths, HostilePicload, ::testing::ValuesIn(board_depths),
                         [](const auto& test_info) { return std::to_string(test_info.param) + "bit"; });

}  // namespace
}  // namespace seq::test
