// BUMPSEQ: copies a range of frames to a new prefix with every frame number
// moved by a shift value, one COPY through the command interpreter per frame.
#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "shared/copy_dialog.h"
#include "shared/program_options.h"

namespace {

using namespace seq;

// The target's number: a single-precision sum, so a tiny fraction of a
// shift can vanish into a whole number.
Number shifted(Number n, Number shift) {
    const volatile Number sum = n + shift;
    return sum;
}

// DOS names ignore the case of a to z.
bool same_prefix(std::string_view a, std::string_view b) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return upper(x) == upper(y); });
}

// Whether, copying first frame first, some frame's target is the source of
// a frame the loop has yet to reach, which would then be copied already
// replaced. Only a copy onto the same prefix can do that: a whole positive
// shift, or a fraction that the sum or the seven printed digits round away.
// Names are compared as they are built, so a fraction that lands between
// the frames keeps the ascending order, and so does a negative shift, whose
// targets are frames already copied.
bool targets_overtake_sources(const TwoPrefixAnswers& answers, Number shift) {
    if (!same_prefix(answers.old_prefix, answers.new_prefix)) return false;
    // With the prefix alike the names differ only in zero pad and number.
    const auto number_part = [](Number n) { return frame_base_name("", n); };
    std::vector<Number> sources;
    std::unordered_map<std::string, std::size_t> last_pass;  // name -> last pass that copies from it
    for_each_frame(answers.range.first, answers.range.last, answers.range.step, [&](Number n) {
        last_pass[number_part(n)] = sources.size();
        sources.push_back(n);
        return true;
    });
    for (std::size_t pass = 0; pass < sources.size(); ++pass) {
        const auto source = last_pass.find(number_part(shifted(sources[pass], shift)));
        if (source != last_pass.end() && source->second > pass) return true;
    }
    return false;
}

class Bumpseq final : public SequenceTool {
public:
    std::string_view module_name() const override { return "BUMPSEQ"; }

    TitleBlock title() const override {
        return {"                          BUMPSEQ",
                "      Shifts the Frame Number of 3D Studio Targa Images.", 3};
    }

    FrameRange dialog(Console& console) override {
        answers_ = ask_two_prefixes_and_range(console, {
            "     Enter First Four Letters of the Images to Shift ",
            "     Enter First Four Letters for the New Shifted Images ",
            "     Enter the First Frame to be Shifted ",
            "     Enter the Last Frame to Shifted ",
        });
        shift_ = console.ask_number("     Enter the Shift Value for the Frames ");
        console.show_line("");
        console.show_line("");
        return answers_.range;
    }

    // Onto its own frames the copy runs last frame first, so that every
    // frame is copied before a shifted one replaces it.
    bool runs_backwards() const override { return targets_overtake_sources(answers_, shift_); }

    // Each name is padded for its own number: 5 + 10 gives a four-digit 0015.
    DosError frame(Console& console, Number n) override {
        return run_file_command(console, "COPY ", frame_name(answers_.old_prefix, n),
                                frame_name(answers_.new_prefix, shifted(n, shift_)));
    }

    DosError summary(Console& console) override {
        console.show_line("");
        console.show_line("");
        console.show_items({"       FILE ", answers_.old_prefix, " FRAME SHIFTED BY ", shift_, "TO FILE ",
                            answers_.new_prefix});
        return DosError::none;
    }

private:
    TwoPrefixAnswers answers_;
    Number shift_ = 0;
};

// What --help shows beside the usage line, before the part all tools share.
constexpr std::string_view bumpseq_help = R"help(Copies a range of frames to a new prefix with every frame number moved by
a shift value: for each frame it hands the command interpreter one line
such as COPY ABCD0005.TGA WXYZ0015.TGA (shift 10). The prefixes may be the
same: then the frames are copied in the order that never copies a frame
already replaced, and COPY asks before it replaces each existing frame
(COPYCMD=/Y lets it run unattended).

Start it without arguments in the folder that holds the frames. It clears
the screen, shows its title and asks, in this order:
  1. "Enter First Four Letters of the Images to Shift"
     the prefix of the frames to copy: ABCD
  2. "Enter First Four Letters for the New Shifted Images"
     the prefix of the copies: WXYZ (or ABCD again)
  3. "Enter the First Frame to be Shifted"   the first frame number
  4. "Enter the Last Frame to Shifted"       the last frame number
  5. "Enter the Shift Value for the Frames"
     added to each frame number: 100, -5, 0.5
It then copies the frames one by one and ends with
"FILE ABCD FRAME SHIFTED BY 10 TO FILE WXYZ".

Example, with the answers from a pipe:
  printf 'ABCD\nWXYZ\n1\n120\n100\n' | bumpseq
)help";

}  // namespace

int main(int argc, char** argv) {
    const seq::ProgramInfo program = {SEQ_PROGRAM_NAME, seq::tool_usage, bumpseq_help,
                                      seq::tool_help_tail(seq::ToolKind::copy_commands)};
    if (auto code = seq::take_only_standard_options(argc, argv, program)) return *code;
    Bumpseq tool;
    return run_tool(tool);
}
