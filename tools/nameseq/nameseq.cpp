// NAMESEQ: gives a range of frames a new prefix, the frame numbers kept, one
// REN through the command interpreter per frame.
#include "shared/prefix_command_tool.h"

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

}  // namespace

int main() {
    seq::PrefixCommandTool tool(nameseq_texts);
    return seq::run_tool(tool);
}
