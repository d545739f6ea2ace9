// DUPESEQ: copies a range of frames from one prefix to another, the frame
// numbers kept, one COPY through the command interpreter per frame.
#include "shared/prefix_command_tool.h"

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

}  // namespace

int main() {
    seq::PrefixCommandTool tool(dupeseq_texts);
    return seq::run_tool(tool);
}
