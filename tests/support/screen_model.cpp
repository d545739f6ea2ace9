/*
 * Runs terminal output through libvterm and reads the resulting screen back as UTF-8 rows and a
 * 1-based cursor position. Feeding bytes may make the emulator answer, for instance to a cursor
 * position request; the callback gathers such answers until they are taken, so the caller collects
 * them after feeding. There is no locking here: PtySession makes these calls under its own mutex.
 */
#include "tests/support/screen_model.h"

#include <vterm.h>

namespace seq::test {
namespace {

void append_code_point(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC, for example, becomes E2 82 AC: the top 4 bits, then 6, then 6.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

ScreenModel::ScreenModel(int rows, int columns)
    : vt_(vterm_new(rows, columns)), rows_(rows), columns_(columns) {
    // An xterm decodes UTF-8; plain ASCII is the same either way.
    vterm_set_utf8(vt_, 1);
    // libvterm keeps `this` for the callback, so the object has to stay at its address while the
    // terminal lives.
    vterm_output_set_callback(vt_, &ScreenModel::collect_reply, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
}

// The screen belongs to the terminal and is freed with it.
ScreenModel::~ScreenModel() { vterm_free(vt_); }

void ScreenModel::collect_reply(const char* bytes, size_t length, void* self) {
    static_cast<ScreenModel*>(self)->replies_.append(bytes, length);
}

void ScreenModel::feed(std::string_view bytes) {
    if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
}

std::string ScreenModel::take_replies() {
    std::string out;
    // The swap empties the store, so no answer is sent twice.
    out.swap(replies_);
    return out;
}

std::vector<std::string> ScreenModel::rows() const {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(rows_));
    for (int r = 0; r < rows_; ++r) {
        std::string row;
        for (int c = 0; c < columns_; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
            // The cell after a double-width character carries no character.
            if (cell.chars[0] == static_cast<uint32_t>(-1)) continue;
            if (cell.chars[0] == 0) {
                // An empty cell still takes its column, which keeps later text in place.
                row += ' ';
                continue;
            }
            // A cell may hold a base character followed by combining marks, ended by 0 unless the
            // array is full.
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
                append_code_point(row, cell.chars[i]);
        }
        // In a row of blanks npos + 1 wraps to 0, so the whole row is erased.
        row.erase(row.find_last_not_of(' ') + 1);
        out.push_back(std::move(row));
    }
    return out;
}

int ScreenModel::cursor_row() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

int ScreenModel::cursor_column() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

}  // namespace seq::test
