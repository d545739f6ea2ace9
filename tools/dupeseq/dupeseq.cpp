// DUPESEQ: copies a range of frames from one prefix to another, the frame
// numbers kept, one COPY through the command interpreter per frame.
#include "shared/prefix_command_tool.h"
#include "shared/tool_help.h"

namespace {

const seq::PrefixCommandTexts dupeseq_texts = {
    .module_name = "DUPESEQ",
    .title = {"                         DUPESEQ",
              "              Copies 3D Studio Targa Images.", 3},
    .questions = {"       Enter First Four Letters of File to Copy ",
                  "       Enter First Four Letters of New File ",
                  "       Enter the First Frame to Copy ",
                  "       Enter the Last Frame to Copy "},
    .command_word = "COPY ",
    .done_text = " COPIED TO ",
};

// What --help shows beside the usage line, before the part all tools share.
constexpr std::string_view dupeseq_help = R"help(Copies a range of frames to a new prefix, the frame numbers kept: for each
frame it hands the command interpreter one line such as
COPY ABCD0007.TGA WXYZ0007.TGA. The source frames stay as they are.

Start it in the folder that holds the frames. It clears the screen, shows
its title and asks, in this order (or takes the answers as arguments):
  1. "Enter First Four Letters of File to Copy"
     the prefix of the frames to copy: ABCD
  2. "Enter First Four Letters of New File"
     the prefix of the copies: WXYZ
  3. "Enter the First Frame to Copy"   the first frame number
  4. "Enter the Last Frame to Copy"    the last frame number
It then copies the frames one by one and ends with
"FILE SEQUENCE ABCD COPIED TO WXYZ" and "FRAMES 1 TO 10".

Examples, with the answers as arguments and from a pipe:
  dupeseq ABCD WXYZ 1 10
  printf 'ABCD\nWXYZ\n1\n10\n' | dupeseq
)help";

// Its questions as its command line takes the answers.
constexpr seq::QuestionArgument dupeseq_questions[] = {
    {"OLD", seq::AnswerKind::text},
    {"NEW", seq::AnswerKind::text},
    {"FIRST", seq::AnswerKind::number},
    {"LAST", seq::AnswerKind::number},
};

}  // namespace

int main(int argc, char** argv) {
    seq::PrefixCommandTool tool(dupeseq_texts);
    return seq::run_tool_program(
        argc, argv, {SEQ_PROGRAM_NAME, dupeseq_help, seq::ToolKind::copy_commands, dupeseq_questions}, tool);
}
