/*
 * Checks the pure parts of running a command line, with no process started: which interpreter is
 * chosen, and how its exit status is read back. The first two tests cover the choice, from an
 * environment block or, failing that, from the running program's own folder. The last turns a
 * status and the line that gave it into an end and an overwrite choice, then turns each choice
 * into the switch text for it.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shared/command_bridge.h"

namespace seq {
namespace {

// An environment as the C library hands it: entries, then a null.
struct Environment {
    // The pointers lead into the strings held in entries, so entries must not change once this has
    // run; a copied Environment would still point into the one it was copied from.
    explicit Environment(std::vector<std::string> e) : entries(std::move(e)) {
        for (auto& entry : entries) pointers.push_back(entry.data());
        pointers.push_back(nullptr);
    }
    char* const* get() { return pointers.data(); }
    std::vector<std::string> entries;
    std::vector<char*> pointers;
};

TEST(FindInterpreter, OnlyAnEntryBeginningExactlyWithComspecEquals) {
    struct Case {
        std::vector<std::string> env;
        std::string expected;
    };
    // The value is all that follows the first equals sign, so "COMSPEC=a=b c" gives "a=b c". An
    // entry with nothing after the sign gives an empty name, not the fallback, and of two entries
    // the first wins.
    const std::vector<Case> cases = {
        {{"PATH=/bin", "COMSPEC=/opt/dos/seqcmd", "HOME=/root"}, "/opt/dos/seqcmd"},
        {{"COMSPEC=/first", "COMSPEC=/second"}, "/first"},
        {{"comspec=/lower"}, "FALLBACK"},
        {{"Comspec=/mixed"}, "FALLBACK"},
        {{"XCOMSPEC=/prefixed"}, "FALLBACK"},
        {{"COMSPECX=/longer"}, "FALLBACK"},
        {{"COMSPEC =/blank"}, "FALLBACK"},
        {{"COMSPEC"}, "FALLBACK"},
        {{"OTHER=COMSPEC=/inside"}, "FALLBACK"},
        {{"COMSPEC=a=b c"}, "a=b c"},
        {{"COMSPEC="}, ""},
        {{}, "FALLBACK"},
    };
    for (const Case& c : cases) {
        Environment env(c.env);
        EXPECT_EQ(find_interpreter(env.get(), "FALLBACK"), c.expected)
            << (c.env.empty() ? "(empty)" : c.env.front());
    }
    // A null block counts as one without entries.
    EXPECT_EQ(find_interpreter(nullptr, "FALLBACK"), "FALLBACK");
}

TEST(DefaultInterpreter, IsSeqcmdBesideTheRunningProgram) {
    // The results are compared as text, so links in the folder's path are resolved first.
    const std::filesystem::path expected =
        std::filesystem::canonical(TESTS_BIN_DIR) / "seqcmd";
    EXPECT_EQ(default_interpreter(), expected.string());
}

// seqcmd's statuses for an All or Keep all answer hand the choice on only
// from a COPY line: a program run by the interpreter that ends with 5 has
// failed, as it always had.
TEST(CommandRunOf, TheChoiceComesOnlyFromACopy) {
    const struct {
        int status;
        const char* line;
        CommandEnd end;
        OverwriteChoice choice;
    } cases[] = {
        {0, "COPY BLACK.TGA ABCD0001.TGA", CommandEnd::done, OverwriteChoice::none},
        {3, "COPY BLACK.TGA ABCD0001.TGA", CommandEnd::kept, OverwriteChoice::none},
        {4, "COPY BLACK.TGA ABCD0001.TGA", CommandEnd::kept_read_only, OverwriteChoice::none},
        {5, "COPY BLACK.TGA ABCD0001.TGA", CommandEnd::done, OverwriteChoice::all},
        {6, "COPY BLACK.TGA ABCD0001.TGA", CommandEnd::kept, OverwriteChoice::keep_all},
        {7, "COPY BLACK.TGA ABCD0001.TGA", CommandEnd::kept_read_only, OverwriteChoice::all},
        {1, "COPY BLACK.TGA ABCD0001.TGA", CommandEnd::failed, OverwriteChoice::none},
        {130, "COPY BLACK.TGA ABCD0001.TGA", CommandEnd::interrupted, OverwriteChoice::none},
        {5, "PICLOAD ABCD0001", CommandEnd::failed, OverwriteChoice::none},
        {6, "REN ABCD0001.TGA WXYZ0001.TGA", CommandEnd::failed, OverwriteChoice::none},
        {7, "PICLOAD ABCD0001", CommandEnd::failed, OverwriteChoice::none},
        {0, "PICLOAD ABCD0001", CommandEnd::done, OverwriteChoice::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.line);
        const CommandRun run = command_run_of(c.status, c.line);
        EXPECT_EQ(run.end, c.end);
        EXPECT_EQ(run.choice, c.choice);
        // The raw status is kept whatever end it was read as, and a failed command, such as status
        // 1, still leaves error at none.
        EXPECT_EQ(run.exit_status, c.status);
        EXPECT_EQ(run.error, DosError::none);
    }
    // The leading blank is part of the switch text, and no choice gives no text at all.
    EXPECT_EQ(overwrite_switch(OverwriteChoice::all), " /Y");
    EXPECT_EQ(overwrite_switch(OverwriteChoice::keep_all), " /K");
    EXPECT_EQ(overwrite_switch(OverwriteChoice::none), "");
}

}  // namespace
}  // namespace seq
