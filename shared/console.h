// The tools' console dialog.
//
// Screen rules kept here:
// - The line width is the console's width (80 in the usual mode). The text
//   area is every row but the last, which the tools never write: on a
//   terminal a scroll region keeps it, so what a tool printed stays visible.
// - After the last column of a row is written the row is full: the cursor
//   stays logically behind its end; the next printable character goes to
//   column 1 of the next row, while a line end in that state moves down
//   only once, so no empty row appears.
// - Fit rule for show_text and show_number (not for prompts): an item of L
//   characters that does not fit in the W - c columns left, on a row that
//   already holds c > 0 characters, starts on a new row; characters beyond
//   column W continue on the next row.
// - A question shows its prompt, then "? ", reads an answer line with the
//   line editor, ends the line, and asks again after a blank row and
//   "Redo from start" until the answer is acceptable.
//
// Stops. An error stop, a break stop or the end of input at a question is
// recorded and from then on every output and question of the console does
// nothing, so a tool's code needs no test after each call; the tool shape
// checks stopped() between steps and finish() carries the stop out: report
// line, closing prompt when on a terminal, exit code.
//
// Not on a terminal the answers are read line by line and echoed, no control
// sequence is written and clear_screen writes a form feed.
#pragma once

#include <functional>
#include <initializer_list>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console_device.h"
#include "platform/dosfs/dos_error.h"
#include "shared/number.h"

namespace seq {

// One item of a console line: a text, or a number shown as its number item
// (number text and one blank).
struct LineItem {
    LineItem(std::string_view shown) : text(shown) {}
    LineItem(const std::string& shown) : text(shown) {}
    LineItem(const char* shown) : text(shown) {}
    LineItem(Number value) : is_number(true), number(value) {}

    std::string_view text;
    bool is_number = false;
    Number number = 0;
};

// Exit code of a break stop; an error stop exits with its error number.
inline constexpr int break_exit_code = 130;

class Console {
public:
    // module_name: the tool's name, padded to 8 characters in the report line.
    Console(ConsoleDevice& device, std::string_view module_name);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void clear_screen();
    void show_text(std::string_view text);
    void show_number(Number x);
    void end_line();
    void show_line(std::string_view text);
    // A console line made of items: each shown under the fit rule, then the
    // line ended.
    void show_items(std::initializer_list<LineItem> items);
    std::string ask_text(std::string_view prompt);
    Number ask_number(std::string_view prompt);
    // Lines that answer the next questions, in turn, before any is read:
    // each is shown after its prompt as a typed line would be (echoed on a
    // pipe too) and read by the same rules.
    void give_answers(std::vector<std::string> lines);

    // Before each step of a tool: takes a pending Ctrl+Break as a break stop.
    // True when a stop is pending (from this or an earlier call).
    bool check_break();

    // Records the run-time error stop for this error (the first stop
    // recorded wins), at the step set by at_step(); `subject` names the
    // file or the command line of the failing step.
    void error_stop(DosError error, std::string_view subject = {});
    // Records the break stop: a Ctrl+Break that reached the tool some other
    // way than the pending flag (a child program it ran ended by it).
    void break_stop();
    bool stopped() const { return stop_.has_value(); }
    // The error stop recorded, with what it names; nothing for the program
    // end and the break stop.
    struct StopCause {
        std::string subject;
        DosError error = DosError::none;
    };
    std::optional<StopCause> error_stop_cause() const;

    // Names the step now running, for the location in an error report; the
    // questions asked from here on count on from it, so a stop inside the
    // dialog names the question.
    void at_step(unsigned location);

    // Carries out the pending stop, or the program end when none is pending,
    // and returns the process exit code: 0, the error number, or 130.
    // close_files runs where a stop closes the tool's open files: after the
    // report line, before the closing prompt (at once for the program end).
    int finish(const std::function<void()>& close_files = {});

    // Around a child program (the command interpreter): hands the terminal
    // over with the cursor where the tool's stands, and afterwards takes it
    // back with the cursor where the child left it (one line end when that
    // is below the text area). The scroll region stays set meanwhile, so
    // the child's lines scroll inside the text area as the tool's do.
    void hand_over(ChildWait wait = ChildWait::any);
    // Where the child left the cursor is asked of the terminal only when it
    // matters: a screen clearing that follows at once puts it at the top
    // anyway, and the question costs a round trip to the terminal.
    enum class Cursor { where_the_child_left_it, cleared_next };
    void take_back(Cursor cursor = Cursor::where_the_child_left_it);

    int width() const { return width_; }
    int row() const { return row_; }
    int column() const { return column_; }  // columns used on the row: 0..width

    ConsoleDevice& device() { return device_; }

private:
    struct Stop {
        bool is_break = false;
        DosError error = DosError::none;
        unsigned location = 0;
        std::string subject;
    };

    // The answer line as drawn on a terminal: where it starts and what of it
    // is on the screen.
    struct AnswerView {
        int start_row = 1;
        int start_column = 0;  // columns used before the answer: 0..width
        long scrolls_at_start = 0;
        std::string shown;       // the answer's characters on the screen
        std::size_t extent = 0;  // cells ever drawn, blanked ones included
    };

    void write_chars(std::string_view text);
    void new_row();
    void advance_row();
    void move_to(int row, int column);
    void claim_text_area();
    void release_text_area();
    void record_break();
    std::optional<std::string> read_answer(std::string_view prompt);
    std::optional<std::string> read_piped_answer();
    std::optional<std::string> take_given_answer();
    std::optional<std::string> edit_answer();
    void redraw(AnswerView& view, const std::string& text, std::size_t cursor);
    void place_cursor(const AnswerView& view, std::size_t offset, bool at_end);
    void redo_from_start(bool overflow);
    std::string report_line() const;
    void closing_prompt();

    ConsoleDevice& device_;
    std::string module_name_;
    int width_;
    int text_rows_;
    bool interactive_;
    int row_ = 1;
    int column_ = 0;
    long scrolls_ = 0;  // how often the text area has scrolled up
    unsigned step_ = 0;  // location of the running step
    bool finished_ = false;
    int exit_code_ = 0;
    std::optional<Stop> stop_;
    std::deque<std::string> given_answers_;
};

}  // namespace seq
