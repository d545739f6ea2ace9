// The answer line editor: overwrite by default, Insert toggles inserting
// until the next cursor movement; Left/Right, Ctrl+Left/Ctrl+Right by word,
// Home/End, Backspace, Delete, Esc erases the whole answer, Ctrl+End the part
// from the cursor on. At most 255 characters: a key that would make the line
// longer is refused with a beep.
//
// Pure state: the console feeds it keys and redraws from text() and cursor().
#pragma once

#include <cstddef>
#include <string>

#include "platform/console/console_device.h"

namespace seq {

class LineEditor {
public:
    static constexpr std::size_t max_length = 255;

    enum class Outcome { editing, beep, done, interrupted };

    Outcome apply(const KeyEvent& key);

    const std::string& text() const { return text_; }
    std::size_t cursor() const { return cursor_; }
    bool inserting() const { return inserting_; }

private:
    std::string text_;
    std::size_t cursor_ = 0;
    bool inserting_ = false;
};

}  // namespace seq
