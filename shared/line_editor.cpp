#include "shared/line_editor.h"

namespace seq {

namespace {

// Words for Ctrl+Left and Ctrl+Right are runs of letters and digits; blanks
// and punctuation separate them.
bool is_word_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

LineEditor::Outcome LineEditor::apply(const KeyEvent& key) {
    // Every cursor movement ends inserting, even one that cannot move.
    const auto moved = [this] { inserting_ = false; };

    switch (key.key) {
    case Key::character:
        if (!inserting_ && cursor_ < text_.size()) {
            text_[cursor_++] = key.ch;
        } else {
            if (text_.size() >= max_length) return Outcome::beep;
            text_.insert(cursor_++, 1, key.ch);
        }
        return Outcome::editing;
    case Key::enter:
        return Outcome::done;
    case Key::ctrl_c:
        return Outcome::interrupted;
    case Key::backspace:
        if (cursor_ > 0) text_.erase(--cursor_, 1);
        return Outcome::editing;
    case Key::del:
        if (cursor_ < text_.size()) text_.erase(cursor_, 1);
        return Outcome::editing;
    case Key::left:
        moved();
        if (cursor_ > 0) --cursor_;
        return Outcome::editing;
    case Key::right:
        moved();
        if (cursor_ < text_.size()) ++cursor_;
        return Outcome::editing;
    case Key::word_left:
        moved();
        while (cursor_ > 0 && !is_word_char(text_[cursor_ - 1])) --cursor_;
        while (cursor_ > 0 && is_word_char(text_[cursor_ - 1])) --cursor_;
        return Outcome::editing;
    case Key::word_right:
        moved();
        while (cursor_ < text_.size() && is_word_char(text_[cursor_])) ++cursor_;
        while (cursor_ < text_.size() && !is_word_char(text_[cursor_])) ++cursor_;
        return Outcome::editing;
    case Key::home:
        moved();
        cursor_ = 0;
        return Outcome::editing;
    case Key::end:
        moved();
        cursor_ = text_.size();
        return Outcome::editing;
    case Key::insert:
        inserting_ = !inserting_;
        return Outcome::editing;
    case Key::escape:
        text_.clear();
        cursor_ = 0;
        return Outcome::editing;
    case Key::erase_to_end:
        text_.erase(cursor_);
        return Outcome::editing;
    case Key::other:
    case Key::end_of_input:
        // End of input is the console's to handle before the editor sees a
        // key; other control keys do nothing in an answer line.
        return Outcome::editing;
    }
    return Outcome::editing;
}

}  // namespace seq
