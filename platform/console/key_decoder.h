// Keys from the bytes a terminal sends.
//
// Sequences understood (xterm, VT220, rxvt, the Linux console):
//   Left  ESC[D  ESCOD       Ctrl+Left   ESC[1;5D  ESC[5D  ESCOd
//   Right ESC[C  ESCOC       Ctrl+Right  ESC[1;5C  ESC[5C  ESCOc
//   Home  ESC[H  ESCOH  ESC[1~  ESC[7~
//   End   ESC[F  ESCOF  ESC[4~  ESC[8~
//   Ctrl+End  ESC[1;5F  ESC[4;5~  ESC[8;5~  ESC[8^  ESC[4^
//   Insert ESC[2~   Delete ESC[3~
// Esc alone is told from the start of a sequence by waiting a short time for
// the next byte; only ESC [ and ESC O start one, so an Esc followed at once
// by any other key is Esc and then that key. Any other sequence is read to its end and is Key::other, so
// that none of its bytes turns into typed characters. A byte of 0x80 and up
// starts a UTF-8 character, which is consumed whole as Key::other: answers
// hold the printable ASCII characters only, one column each.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/console/console_device.h"

namespace seq {

// Where the decoder gets its bytes.
class ByteSource {
public:
    enum class Status { byte, timeout, interrupted, closed };
    struct Result {
        Status status = Status::closed;
        unsigned char byte = 0;
    };
    virtual ~ByteSource() = default;
    // The next byte; waits at most `timeout` (forever when it is negative).
    // interrupted: a Ctrl+Break is pending.
    virtual Result next(std::chrono::milliseconds timeout) = 0;
    // Gives one byte back; the next call of next() returns it.
    virtual void push_back(unsigned char byte) = 0;
};

// How long the rest of an escape sequence may take to arrive.
inline constexpr std::chrono::milliseconds escape_wait{50};

KeyEvent decode_key(ByteSource& input);

// Finds the first cursor-position report (ESC [ row ; column R) in `input`,
// removes it and returns the position; the other bytes stay in place, since
// they are keys typed before the report arrived.
std::optional<CursorPosition> take_cursor_report(std::string& input);

}  // namespace seq
