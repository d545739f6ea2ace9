// PADSEQ: puts the leading zeros into the names of a range of frames
// (ABCD12.TGA becomes ABCD0012.TGA), renaming each file itself, for frames
// up to 999; the reverse of UNPADSEQ.
#include "shared/zero_pad_tool.h"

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

}  // namespace

int main() {
    seq::ZeroPadTool tool(padseq_texts);
    return seq::run_tool(tool);
}
