#include "shared/console.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/dosfs/dos_case.h"
#include "shared/answers.h"
#include "shared/errors.h"
#include "shared/line_editor.h"

namespace seq {

namespace {

constexpr std::string_view question_mark = "? ";
constexpr std::string_view redo_text = "Redo from start";
constexpr std::string_view overflow_text = "Overflow";
constexpr std::string_view break_text = "*Break*";
constexpr std::string_view closing_text = "Hit any key to return to system";
constexpr std::size_t module_name_width = 8;
// What an answer that never came was to be read from.
constexpr std::string_view input_name = "standard input";

std::string control(int n, char final_byte) { return "\033[" + std::to_string(n) + final_byte; }

std::string cursor_to(int row, int column) {
    return "\033[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

// The report's address: a segment that names the module and the phase, an
// offset that names the step (the pass of the frame loop). The same failing
// step of the same tool always gives the same address.
std::string address(std::string_view module, unsigned location) {
    unsigned hash = 0x811c;
    for (char c : module) hash = ((hash ^ static_cast<unsigned char>(c)) * 0x0193) & 0xffff;
    const unsigned segment = (hash ^ (location >> 16)) & 0xffff;
    const unsigned offset = location & 0xffff;
    char text[10];
    std::snprintf(text, sizeof text, "%04X:%04X", segment, offset);
    return text;
}

}  // namespace

Console::Console(ConsoleDevice& device, std::string_view module_name)
    : device_(device),
      module_name_(module_name),
      width_(std::max(1, device.columns())),
      text_rows_(std::max(1, device.rows() - 1)),
      interactive_(device.interactive()) {
    module_name_ = dosfs::dos_upper(module_name_);
    module_name_.resize(module_name_width, ' ');
    if (interactive_) claim_text_area();
}

Console::~Console() {
    if (interactive_) release_text_area();
    device_.flush();
}

// The scroll region keeps the last row out of every scroll, and autowrap
// carries characters beyond the last column to the next row. Setting the
// region homes the cursor, so the cursor is saved and restored around it:
// nothing moves on the screen.
void Console::claim_text_area() {
    std::string setup = "\0337";
    if (text_rows_ >= 2) setup += "\033[1;" + std::to_string(text_rows_) + "r";
    setup += "\0338\033[?7h";
    device_.write(setup);
}

void Console::release_text_area() { device_.write("\0337\033[r\0338"); }

// ---------------------------------------------------------------------------
// The screen model. row_ and column_ follow the terminal's cursor; column_
// is the number of columns used, width_ meaning the row is full (the
// terminal's pending wrap).

void Console::advance_row() {
    if (row_ < text_rows_) ++row_;
    else ++scrolls_;
}

void Console::write_chars(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (column_ >= width_) {
            advance_row();
            column_ = 0;
        }
        ++column_;
    }
    device_.write(text);
}

void Console::new_row() {
    // On a full row the terminal's CR clears the pending wrap first, so the
    // line end moves down once.
    device_.write(interactive_ ? "\r\n" : "\n");
    advance_row();
    column_ = 0;
}

// Relative moves only: they hold even when the rows above were not drawn
// by us.
void Console::move_to(int row, int column) {
    row = std::clamp(row, 1, text_rows_);
    if (row == row_ && column == column_) return;
    std::string moves = "\r";
    if (row < row_) moves += control(row_ - row, 'A');
    if (row > row_) moves += control(row - row_, 'B');
    if (column > 0) moves += control(column, 'C');
    device_.write(moves);
    row_ = row;
    column_ = column;
}

// ---------------------------------------------------------------------------
// Output.

void Console::clear_screen() {
    if (stopped()) return;
    device_.write(interactive_ ? "\033[2J\033[H" : "\f");
    row_ = 1;
    column_ = 0;
}

void Console::show_text(std::string_view text) {
    if (stopped()) return;
    const std::size_t left = static_cast<std::size_t>(width_ - column_);
    if (column_ > 0 && text.size() > left) new_row();
    write_chars(text);
}

void Console::show_number(Number x) { show_text(number_text(x) + " "); }

void Console::end_line() {
    if (stopped()) return;
    new_row();
    if (interactive_) device_.flush();
}

void Console::show_line(std::string_view text) {
    show_text(text);
    end_line();
}

void Console::show_items(std::initializer_list<LineItem> items) {
    for (const LineItem& item : items) {
        if (item.is_number) show_number(item.number);
        else show_text(item.text);
    }
    end_line();
}

// ---------------------------------------------------------------------------
// Questions.

std::string Console::ask_text(std::string_view prompt) {
    for (;;) {
        const auto line = read_answer(prompt);
        if (!line) return "";
        if (auto answer = parse_text_answer(*line)) return *answer;
        redo_from_start(false);
    }
}

Number Console::ask_number(std::string_view prompt) {
    for (;;) {
        const auto line = read_answer(prompt);
        if (!line) return 0;
        const NumberAnswer answer = parse_number_answer(*line);
        if (answer.kind == NumberAnswer::Kind::value) return answer.value;
        redo_from_start(answer.kind == NumberAnswer::Kind::overflow);
    }
}

void Console::redo_from_start(bool overflow) {
    new_row();  // the blank row
    if (overflow) {
        write_chars(overflow_text);
        new_row();
    }
    write_chars(redo_text);
    new_row();
}

// Shows the prompt and reads one answer line, ending it; nothing when a
// stop ended the question.
std::optional<std::string> Console::read_answer(std::string_view prompt) {
    if (stopped()) return std::nullopt;
    ++step_;
    if (device_.take_break()) {
        record_break();
        return std::nullopt;
    }
    write_chars(prompt);
    write_chars(question_mark);
    if (!given_answers_.empty()) return take_given_answer();
    return interactive_ ? edit_answer() : read_piped_answer();
}

void Console::give_answers(std::vector<std::string> lines) {
    for (std::string& line : lines) given_answers_.push_back(std::move(line));
}

// The line stands where the typed one would: behind the prompt, the row
// ended after it (a line that fills its last row moves down once only).
std::optional<std::string> Console::take_given_answer() {
    std::string line = std::move(given_answers_.front());
    given_answers_.pop_front();
    write_chars(line);
    new_row();
    if (interactive_) device_.flush();
    return line;
}

// Not on a terminal the line is echoed, so that a log reads like the screen.
std::optional<std::string> Console::read_piped_answer() {
    auto line = device_.read_line();
    if (!line) {
        if (device_.take_break()) record_break();
        else error_stop(DosError::input_past_end, input_name);
        return std::nullopt;
    }
    if (line->size() > LineEditor::max_length) line->resize(LineEditor::max_length);
    write_chars(*line);
    new_row();
    return line;
}

std::optional<std::string> Console::edit_answer() {
    AnswerView view;
    view.start_row = row_;
    view.start_column = column_;
    view.scrolls_at_start = scrolls_;
    LineEditor editor;
    for (;;) {
        const KeyEvent key = device_.read_key();
        if (key.key == Key::end_of_input) {
            place_cursor(view, view.shown.size(), true);
            error_stop(DosError::input_past_end, input_name);
            return std::nullopt;
        }
        switch (editor.apply(key)) {
        case LineEditor::Outcome::beep:
            device_.write("\a");
            break;
        case LineEditor::Outcome::editing:
            redraw(view, editor.text(), editor.cursor());
            break;
        case LineEditor::Outcome::done:
            place_cursor(view, view.shown.size(), true);
            new_row();
            return editor.text();
        case LineEditor::Outcome::interrupted:
            // "*Break*" follows the typed characters.
            place_cursor(view, view.shown.size(), true);
            record_break();
            return std::nullopt;
        }
    }
}

// Rewrites the answer from its first changed character, blanks what a
// shorter answer leaves behind, and puts the cursor on the editor's place.
void Console::redraw(AnswerView& view, const std::string& text, std::size_t cursor) {
    const std::string& shown = view.shown;
    const std::size_t same = static_cast<std::size_t>(
        std::mismatch(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(std::min(shown.size(), text.size())),
                      text.begin())
            .first -
        shown.begin());
    if (same < text.size() || shown.size() > text.size()) {
        place_cursor(view, same, false);
        write_chars(std::string_view(text).substr(same));
        if (shown.size() > text.size()) write_chars(std::string(shown.size() - text.size(), ' '));
        view.extent = std::max({view.extent, text.size(), shown.size()});
        view.shown = text;
    }
    place_cursor(view, cursor, false);
}

// Puts the cursor at an offset of the answer. An offset at the start of a
// row that holds nothing yet (or the end of the answer, at_end) is reached
// as the full previous row, by writing the character before it again: the
// next character then wraps, scrolling the text area when it must, and a
// line end leaves no empty row.
void Console::place_cursor(const AnswerView& view, std::size_t offset, bool at_end) {
    const long scrolled = scrolls_ - view.scrolls_at_start;
    const auto row_of = [&](std::size_t cell) {
        return view.start_row - static_cast<int>(scrolled) + static_cast<int>(cell / static_cast<std::size_t>(width_));
    };
    const std::size_t cell = static_cast<std::size_t>(view.start_column) + offset;
    const std::size_t w = static_cast<std::size_t>(width_);
    if (cell > 0 && cell % w == 0 && (at_end || offset >= view.extent)) {
        move_to(row_of(cell - 1), width_ - 1);
        const char before = offset > 0 ? view.shown[offset - 1] : question_mark.back();
        write_chars(std::string_view(&before, 1));
        return;
    }
    move_to(row_of(cell), static_cast<int>(cell % w));
}

// ---------------------------------------------------------------------------
// Stops and the end.

bool Console::check_break() {
    if (!stopped() && device_.take_break()) record_break();
    return stopped();
}

void Console::record_break() {
    if (!stop_) stop_ = Stop{true, DosError::none, step_, {}};
}

void Console::error_stop(DosError error, std::string_view subject) {
    if (!stop_) stop_ = Stop{false, error, step_, std::string(subject)};
}

std::optional<Console::StopCause> Console::error_stop_cause() const {
    if (!stop_ || stop_->is_break) return std::nullopt;
    return StopCause{stop_->subject, stop_->error};
}

void Console::break_stop() {
    // The same Ctrl+Break may also have set the pending flag; it is this
    // stop, not a key for the closing prompt.
    (void)device_.take_break();
    record_break();
}

void Console::at_step(unsigned location) { step_ = location; }

std::string Console::report_line() const {
    std::string line(error_message(stop_->error));
    line += " in ";
    line += "line ";
    line += "No line number in ";
    line += "module ";
    line += module_name_;
    line += " at address ";
    line += address(module_name_, stop_->location);
    return line;
}

void Console::closing_prompt() {
    if (!interactive_) return;
    new_row();
    write_chars(closing_text);
    device_.flush();
    device_.pause_briefly();
    device_.discard_typeahead();
    (void)device_.read_key();
    new_row();
}

int Console::finish(const std::function<void()>& close_files) {
    if (finished_) return exit_code_;
    finished_ = true;
    if (!stop_) {
        if (close_files) close_files();
        exit_code_ = 0;
    } else if (stop_->is_break) {
        write_chars(break_text);
        if (close_files) close_files();
        closing_prompt();
        exit_code_ = break_exit_code;
    } else {
        new_row();
        write_chars(report_line());
        new_row();
        if (close_files) close_files();
        closing_prompt();
        exit_code_ = error_number(stop_->error);
    }
    device_.flush();
    return exit_code_;
}

// ---------------------------------------------------------------------------
// Around a child program.

void Console::hand_over(ChildWait wait) {
    device_.flush();
    device_.release(wait);
}

void Console::take_back(Cursor cursor) {
    const bool ask = cursor == Cursor::where_the_child_left_it;
    const auto position = device_.reclaim(ask);
    if (!interactive_) {
        // Nothing to ask: the child's output ended its line.
        advance_row();
        column_ = 0;
        return;
    }
    claim_text_area();  // the child may have reset it
    if (!ask) {
        // Unknown until the clearing; what is written before it (a break
        // stop's text) goes where the child left the terminal's cursor.
        row_ = text_rows_;
        column_ = 0;
        return;
    }
    if (!position) {
        new_row();
        return;
    }
    if (position->row > text_rows_) {
        // Below the text area: one line end, which scrolls the text area
        // and leaves the cursor on its last row.
        device_.write(cursor_to(text_rows_, 1) + "\n");
        row_ = text_rows_;
        column_ = 0;
        ++scrolls_;
        return;
    }
    row_ = std::max(1, position->row);
    column_ = std::clamp(position->column - 1, 0, width_ - 1);
    // Placing the cursor where it stands cancels a pending wrap, so that
    // the model's column is the terminal's.
    device_.write(cursor_to(row_, column_ + 1));
}

}  // namespace seq
