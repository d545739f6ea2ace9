// UNPADSEQ: takes the leading zeros out of the names of a range of frames
// (ABCD0012.TGA becomes ABCD12.TGA), renaming each file itself, for frames
// up to 999.
#include "shared/zero_pad_tool.h"

namespace {

const seq::ZeroPadTexts unpadseq_texts = {
    .module_name = "UNPADSEQ",
    .title = {"                          UNPADSEQ",
              "   This Program Strips Leading 0000's from 3ds Targa Images.", 4},
    .direction = seq::ZeroPadding::remove,
    .prefix_prompt = "      Enter the First Four Letters of the File ",
    .first_prompt = "      Enter the Starting Frame Number ",
    .last_prompt = "      Enter the Ending Frame Number ",
    .summary_text = " DELETION OF LEADING ZEROS FOR IMAGE FILE ",
    .frames_text = " FRAMES ",
    .completed_text = " COMPLETED.",
};

}  // namespace

int main() {
    seq::ZeroPadTool tool(unpadseq_texts);
    return seq::run_tool(tool);
}
