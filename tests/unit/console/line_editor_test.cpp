#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/line_editor.h"

namespace {

using seq::Key;
using seq::KeyEvent;
using seq::LineEditor;
using Outcome = LineEditor::Outcome;

// Keys written as text: printable characters stand for themselves, and
// these letters of a small alphabet for the editing keys.
KeyEvent key_for(char c) {
    switch (c) {
    case '<': return {Key::left, 0};
    case '>': return {Key::right, 0};
    case '{': return {Key::word_left, 0};
    case '}': return {Key::word_right, 0};
    case '^': return {Key::home, 0};
    case '$': return {Key::end, 0};
    case '@': return {Key::insert, 0};
    case '~': return {Key::del, 0};
    case '#': return {Key::backspace, 0};
    case '!': return {Key::escape, 0};
    case '%': return {Key::erase_to_end, 0};
    case '?': return {Key::other, 0};
    default: return {Key::character, c};
    }
}

struct EditCase {
    const char* keys;
    const char* text;
    std::size_t cursor;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.keys; }

class LineEditorKeys : public testing::TestWithParam<EditCase> {};

TEST_P(LineEditorKeys, EditAsDescribed) {
    LineEditor editor;
    for (const char* k = GetParam().keys; *k; ++k) EXPECT_EQ(editor.apply(key_for(*k)), Outcome::editing);
    EXPECT_EQ(editor.text(), GetParam().text) << "keys " << GetParam().keys;
    EXPECT_EQ(editor.cursor(), GetParam().cursor) << "keys " << GetParam().keys;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditorKeys,
    testing::Values(
        EditCase{"ABCD", "ABCD", 4},
        // Overwrite is the default.
        EditCase{"ABCD<<XY", "ABXY", 4}, EditCase{"ABCD^Z", "ZBCD", 1},
        // Insert until the next cursor movement...
        EditCase{"ABCD<<@XY", "ABXYCD", 4}, EditCase{"ABCD<<@X<Y", "ABYCD", 3},
        // ...or the next Insert.
        EditCase{"ABCD<<@X@Y", "ABXYD", 4},
        // Insert stays on across Backspace and Delete; a movement that cannot
        // move still ends it.
        EditCase{"ABCD<<@#X", "AXCD", 2}, EditCase{"AB^@<X", "XB", 1},
        // Left and Right stop at the ends of the answer.
        EditCase{"AB<<<", "AB", 0}, EditCase{"AB>>", "AB", 2},
        EditCase{"ABCD^>>", "ABCD", 2},
        // Words are runs of letters and digits.
        EditCase{"AB CD.EF{", "AB CD.EF", 6}, EditCase{"AB CD.EF{{", "AB CD.EF", 3},
        EditCase{"AB CD.EF{{{{", "AB CD.EF", 0}, EditCase{"AB  CD^}", "AB  CD", 4},
        EditCase{"AB  CD^}}", "AB  CD", 6}, EditCase{"  AB^}", "  AB", 2},
        // Home and End.
        EditCase{"ABC^", "ABC", 0}, EditCase{"ABC^$", "ABC", 3},
        // Backspace removes the character before the cursor, Delete the one under it.
        EditCase{"ABCD#", "ABC", 3}, EditCase{"ABCD<<#", "ACD", 1}, EditCase{"AB^#", "AB", 0},
        EditCase{"ABCD<<~", "ABD", 2}, EditCase{"ABCD~", "ABCD", 4},
        // Esc erases the whole answer; Ctrl+End from the cursor to the end.
        EditCase{"ABCD<<!", "", 0}, EditCase{"ABCD<<!X", "X", 1}, EditCase{"ABCD<<%", "AB", 2},
        EditCase{"ABCD^%", "", 0},
        // Other control keys do nothing.
        EditCase{"AB?C", "ABC", 3}));

TEST(LineEditor, EnterEndsTheLineWhereverTheCursorStands) {
    LineEditor editor;
    for (char c : std::string("ABCD<<")) editor.apply(key_for(c));
    EXPECT_EQ(editor.apply({Key::enter, 0}), Outcome::done);
    EXPECT_EQ(editor.text(), "ABCD");
}

TEST(LineEditor, CtrlCInterrupts) {
    LineEditor editor;
    editor.apply(key_for('A'));
    EXPECT_EQ(editor.apply({Key::ctrl_c, 0}), Outcome::interrupted);
    EXPECT_EQ(editor.text(), "A");
}

TEST(LineEditor, AKeyThatWouldMakeTheLineLongerThan255IsRefused) {
    LineEditor editor;
    for (std::size_t i = 0; i < LineEditor::max_length; ++i) ASSERT_EQ(editor.apply({Key::character, 'x'}), Outcome::editing);
    EXPECT_EQ(editor.apply({Key::character, 'y'}), Outcome::beep);
    EXPECT_EQ(editor.text(), std::string(255, 'x'));

    // Overwriting keeps the length, so it is still allowed; inserting is not.
    editor.apply(key_for('^'));
    EXPECT_EQ(editor.apply({Key::character, 'A'}), Outcome::editing);
    editor.apply(key_for('@'));
    EXPECT_EQ(editor.apply({Key::character, 'B'}), Outcome::beep);
    EXPECT_EQ(editor.text(), "A" + std::string(254, 'x'));
    EXPECT_EQ(editor.cursor(), 1u);

    // After making room the key goes in.
    editor.apply(key_for('#'));
    EXPECT_EQ(editor.apply({Key::character, 'B'}), Outcome::editing);
    EXPECT_EQ(editor.apply({Key::character, 'C'}), Outcome::beep);
    EXPECT_EQ(editor.text().size(), 255u);
}

}  // namespace
