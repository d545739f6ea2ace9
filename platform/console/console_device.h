// The console as the tools see it: a text screen with a keyboard, or a pair
// of pipes when input or output is redirected.
//
// On a terminal (standard input and output both terminals) the device puts
// the terminal in raw mode, decodes the common xterm/VT key sequences into
// Key values and writes VT100/ANSI control sequences; the terminal is put
// back on every way out (normal end, error stop, signals). Not on a
// terminal, answers are read a line at a time and no control sequence is
// ever written.
//
// Ctrl+Break is SIGINT: outside an answer line it only sets the pending
// break flag, which take_break() reports once. Inside an answer line
// (read_key) Ctrl+C arrives as Key::ctrl_c.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace seq {

enum class Key {
    character,     // a printable byte, in KeyEvent::ch
    enter,         // CR or LF
    backspace,     // 0x7F or 0x08
    del,           // Delete
    left,
    right,
    word_left,     // Ctrl+Left
    word_right,    // Ctrl+Right
    home,
    end,
    insert,
    escape,        // Esc alone, told from a sequence by a short wait
    erase_to_end,  // Ctrl+End
    ctrl_c,
    other,         // any other control key or unknown sequence
    end_of_input,  // the terminal went away
};

struct KeyEvent {
    Key key = Key::other;
    char ch = 0;
};

// How the tool waits while a child program runs: for its start and its end
// (`any`), which must go on through a Ctrl+C, or only on calls that go on by
// themselves after a signal (`retried`: the resident interpreter's channel),
// for which the SIGINT handler the tool has, which only notes the break,
// can stay as it is.
enum class ChildWait { any, retried };

struct CursorPosition {
    int row = 1;     // counted from 1
    int column = 1;  // counted from 1
};

class ConsoleDevice {
public:
    virtual ~ConsoleDevice() = default;

    // True when standard input and output are both the terminal.
    virtual bool interactive() const = 0;
    // Screen size; 80 x 25 when unknown or not a terminal.
    virtual int columns() const = 0;
    virtual int rows() const = 0;

    // Output, buffered until flush() or the next read.
    virtual void write(std::string_view bytes) = 0;
    virtual void flush() = 0;
    // Once some output could not be written (a full disk, a closed
    // terminal): the system's reason, for the tool to report at its end.
    virtual std::optional<std::string> lost_output() const = 0;

    // Interactive only: the next key, blocking.
    virtual KeyEvent read_key() = 0;
    // Not interactive: the next input line without its line end; nothing at
    // end of input, and nothing when a Ctrl+Break ends the wait (the break
    // flag then tells the two apart).
    virtual std::optional<std::string> read_line() = 0;

    // The pending Ctrl+Break flag; reading it clears it.
    virtual bool take_break() = 0;

    // For the closing prompt: wait a little, drop keys typed so far.
    virtual void pause_briefly() = 0;
    virtual void discard_typeahead() = 0;

    // Around a child program: release() puts the terminal back into the mode
    // it had when the tool started and makes the tool ignore SIGINT and
    // SIGQUIT (the child gets them), as `wait` needs; reclaim() takes raw
    // mode and the tool's handlers back and, when
    // `ask_position`, asks
    // the terminal where the child left the cursor (nothing when it does not
    // answer in a short time or is not a terminal).
    virtual void release(ChildWait wait) = 0;
    virtual std::optional<CursorPosition> reclaim(bool ask_position) = 0;
};

// The process's own standard input and output.
std::unique_ptr<ConsoleDevice> open_standard_console();

}  // namespace seq
