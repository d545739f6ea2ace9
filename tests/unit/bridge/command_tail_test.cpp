#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shared/command_bridge.h"

namespace seq {
namespace {

TEST(CommandTail, CountsSlashCAndTheLineButNotTheCarriageReturn) {
    const CommandTail tail = make_command_tail("COPY ABCD0007.TGA WXYZ0007.TGA");
    EXPECT_EQ(tail.count, 33);
    EXPECT_EQ(tail.characters, "/C COPY ABCD0007.TGA WXYZ0007.TGA");
    EXPECT_EQ(tail.bytes(), std::string("\x21/C COPY ABCD0007.TGA WXYZ0007.TGA\r"));
}

TEST(CommandTail, EmptyLineIsACountOfZeroAndTheCarriageReturn) {
    const CommandTail tail = make_command_tail("");
    EXPECT_EQ(tail.count, 0);
    EXPECT_EQ(tail.characters, "");
    EXPECT_EQ(tail.bytes(), std::string("\0\r", 2));
}

TEST(CommandTail, TheLongestLineFillsTheDosLimit) {
    const CommandTail tail = make_command_tail(std::string(max_command_line, 'X'));
    EXPECT_EQ(tail.count, 127);
    EXPECT_EQ(tail.bytes().size(), 129u);
    EXPECT_EQ(tail.bytes().back(), '\r');
}

// An environment as the C library hands it: entries, then a null.
struct Environment {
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
    EXPECT_EQ(find_interpreter(nullptr, "FALLBACK"), "FALLBACK");
}

TEST(DefaultInterpreter, IsSeqcmdBesideTheRunningProgram) {
    const std::filesystem::path expected =
        std::filesystem::canonical(TESTS_BIN_DIR) / "seqcmd";
    EXPECT_EQ(default_interpreter(), expected.string());
}

}  // namespace
}  // namespace seq
