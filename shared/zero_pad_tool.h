// UNPADSEQ and PADSEQ are one tool run in two directions: the same three
// questions, the 999 limit, one rename per frame between the padded and the
// unpadded frame name, and two summary lines. Their texts differ in the
// leading blanks and wording given here, and PADSEQ's last line ends
// without a full stop.
#pragma once

#include <string>
#include <string_view>

#include "platform/dosfs/dosfs.h"
#include "shared/sequence_tool.h"

namespace seq {

enum class ZeroPadding { remove, add };

struct ZeroPadTexts {
    std::string_view module_name;
    TitleBlock title;
    ZeroPadding direction;
    std::string_view prefix_prompt;
    std::string_view first_prompt;
    std::string_view last_prompt;
    std::string_view summary_text;   // before the prefix on summary line 1
    std::string_view frames_text;    // opens summary line 2
    std::string_view completed_text; // closes summary line 2
};

class ZeroPadTool final : public SequenceTool {
public:
    explicit ZeroPadTool(const ZeroPadTexts& texts) : texts_(texts) {}

    std::string_view module_name() const override { return texts_.module_name; }
    TitleBlock title() const override { return texts_.title; }
    FrameRange dialog(Console& console) override;
    FrameStep frame(Console& console, Number n) override;
    FramePlan plan_frame(Console& console, Number n) override;
    StepResult summary(Console& console) override;

private:
    const ZeroPadTexts& texts_;
    std::string prefix_;
    FrameRange range_;
    dosfs::FolderView folder_;
};

}  // namespace seq
