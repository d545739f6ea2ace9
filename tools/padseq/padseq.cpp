// PADSEQ: puts the leading zeros into the names of a range of frames
// (ABCD12.TGA becomes ABCD0012.TGA), renaming each file itself, for frames
// up to 999; the reverse of UNPADSEQ.
#include "shared/zero_pad_tool.h"
#include "shared/tool_help.h"

namespace {

const seq::ZeroPadTexts padseq_texts = {
    .module_name = "PADSEQ",
    .title = {"                         PADSEQ",
              "     This Program ADDS Leading 0000's To Targa Images.", 3},
    .direction = seq::ZeroPadding::add,
    .prefix_prompt = "       Enter the First Four Letters of the File ",
    .first_prompt = "       Enter the Starting Frame Number ",
    .last_prompt = "       Enter the Ending Frame Number ",
    .summary_text = "       ADDITION OF LEADING ZEROS FOR IMAGE FILE ",
    .frames_text = "       FRAMES ",
    .completed_text = " COMPLETED",  // no full stop, unlike UNPADSEQ
};

// What --help shows beside the usage line, before the part all tools share.
constexpr std::string_view padseq_help = R"help(Puts the leading zeros into the names of a range of frames, renaming each
file itself: ABCD12.TGA becomes ABCD0012.TGA, the reverse of unpadseq.
Frames up to 999 only: a larger last frame is taken as 999. A rename never
replaces a file.

Start it in the folder that holds the frames. It clears the screen, shows
its title and asks, in this order (or takes the answers as arguments):
  1. "Enter the First Four Letters of the File"
     the frame prefix: ABCD
  2. "Enter the Starting Frame Number"   the first frame number
  3. "Enter the Ending Frame Number"     the last frame number (999 at most)
It then renames the frames one by one and ends with
"ADDITION OF LEADING ZEROS FOR IMAGE FILE ABCD" and
"FRAMES 1 TO 120 COMPLETED". A frame that is missing stops it with
"File not found" (53); the frames renamed before stay renamed.

Examples, with the answers as arguments and from a pipe:
  padseq ABCD 1 120
  printf 'ABCD\n1\n120\n' | padseq
)help";

// Its questions as its command line takes the answers.
constexpr seq::QuestionArgument padseq_questions[] = {
    {"PREFIX", seq::AnswerKind::text},
    {"FIRST", seq::AnswerKind::number},
    {"LAST", seq::AnswerKind::number},
};

}  // namespace

int main(int argc, char** argv) {
    seq::ZeroPadTool tool(padseq_texts);
    return seq::run_tool_program(
        argc, argv, {SEQ_PROGRAM_NAME, padseq_help, seq::ToolKind::own_file_work, padseq_questions}, tool);
}
