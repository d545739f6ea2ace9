// The file name the board shows for a client, from its command line.
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/board/board_client_name.h"
#include "platform/board/peer_credentials.h"

namespace seq {
namespace {

TEST(BoardClientName, IsTheViewersFileAsTheViewerOpensIt) {
    struct Case {
        std::vector<std::string> args;
        std::string name;
    };
    // The program is matched by the last part of its path in either case, and whole, so picloader
    // gives no name. A file name without an extension gains .tga; one that has any, such as .5,
    // stays as typed.
    const Case cases[] = {
        {{"picload", "ABCD0007"}, "ABCD0007.tga"},
        {{"/usr/local/bin/picload", "ABCD0007.TGA", "10", "20"}, "ABCD0007.TGA"},
        {{"PICLOAD", "shots/ABCD0001.5"}, "shots/ABCD0001.5"},
        {{"picload"}, ""},
        {{"picload", ""}, ""},
        {{"playseq", "ABCD0007"}, ""},
        {{"picloader", "ABCD0007"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        EXPECT_EQ(shown_file_name(c.args), c.name);
    }
}

TEST(BoardClientName, ProcessArgumentsAreReadWholeAndCutAtTheLimit) {
    const std::vector<std::string> own = process_arguments(getpid());
    // Stops the test here when nothing was read, since own[0] is used next.
    ASSERT_FALSE(own.empty());
    EXPECT_NE(own[0].find("board_client_name_test"), std::string::npos) << own[0];
    // The program's name alone is longer than 3 bytes, so this limit cuts inside the first
    // argument and leaves one entry of 3 characters.
    EXPECT_EQ(process_arguments(getpid(), 3).size(), 1u);
    EXPECT_EQ(process_arguments(getpid(), 3)[0].size(), 3u);
    EXPECT_TRUE(process_arguments(0).empty());
}

}  // namespace
}  // namespace seq
