// DUPESEQ and NAMESEQ are one tool with two sets of texts: the same
// questions in the same places, one command line per frame that names the
// frame under the old and under the new prefix, and the same two summary
// lines. Only the texts and the command word differ.
#pragma once

#include <string_view>

#include "shared/copy_dialog.h"
#include "shared/sequence_tool.h"

namespace seq {

struct PrefixCommandTexts {
    std::string_view module_name;
    TitleBlock title;
    TwoPrefixQuestions questions;
    std::string_view command_word;  // "COPY " or "REN "
    std::string_view done_text;     // between the prefixes of summary line 1
};

class PrefixCommandTool final : public SequenceTool {
public:
    explicit PrefixCommandTool(const PrefixCommandTexts& texts) : texts_(texts) {}

    std::string_view module_name() const override { return texts_.module_name; }
    TitleBlock title() const override { return texts_.title; }
    FrameRange dialog(Console& console) override;
    StepResult prepare(Console&) override { return check_two_prefixes(answers_); }
    FrameStep frame(Console& console, Number n) override;
    StepResult summary(Console& console) override;

private:
    const PrefixCommandTexts& texts_;
    TwoPrefixAnswers answers_;
};

}  // namespace seq
