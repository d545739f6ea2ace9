// NAMESEQ: gives a range of frames a new prefix, the frame numbers kept, one
// REN through the command interpreter per frame.
#include "shared/prefix_command_tool.h"
#include "shared/tool_help.h"

namespace {

const seq::PrefixCommandTexts nameseq_texts = {
    .module_name = "NAMESEQ",
    .title = {"                         NAMESEQ",
              "              Renames 3D Studio Targa Images.", 3},
    .questions = {"       Enter First Four Letters of File to Rename ",
                  "       Enter First Four Letters of New File ",
                  "       Enter the First Frame to Rename ",
                  "       Enter the Last Frame to Rename "},
    .command_word = "REN ",
    .done_text = " RENAMED ",
};

// What --help shows beside the usage line, before the part all tools share.
constexpr std::string_view nameseq_help = R"help(Gives a range of frames a new prefix, the frame numbers kept: for each
frame it hands the command interpreter one line such as
REN ABCD0007.TGA WXYZ0007.TGA. A rename never replaces an existing file.

Start it in the folder that holds the frames. It clears the screen, shows
its title and asks, in this order (or takes the answers as arguments):
  1. "Enter First Four Letters of File to Rename"
     the prefix of the frames to rename: ABCD
  2. "Enter First Four Letters of New File"
     their new prefix: WXYZ
  3. "Enter the First Frame to Rename"   the first frame number
  4. "Enter the Last Frame to Rename"    the last frame number
It then renames the frames one by one and ends with
"FILE SEQUENCE ABCD RENAMED WXYZ" and "FRAMES 1 TO 10".

Examples, with the answers as arguments and from a pipe:
  nameseq ABCD WXYZ 1 10
  printf 'ABCD\nWXYZ\n1\n10\n' | nameseq
)help";

// Its questions as its command line takes the answers.
constexpr seq::QuestionArgument nameseq_questions[] = {
    {"OLD", seq::AnswerKind::text},
    {"NEW", seq::AnswerKind::text},
    {"FIRST", seq::AnswerKind::number},
    {"LAST", seq::AnswerKind::number},
};

}  // namespace

int main(int argc, char** argv) {
    seq::PrefixCommandTool tool(nameseq_texts);
    return seq::run_tool_program(
        argc, argv, {SEQ_PROGRAM_NAME, nameseq_help, seq::ToolKind::rename_commands, nameseq_questions}, tool);
}
