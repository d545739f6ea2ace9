// The console device on the process's standard input and output.
#include <poll.h>

#include <chrono>
#include <span>
#include <thread>

#include "platform/console/console_device.h"
#include "platform/console/key_decoder.h"
#include "platform/console/terminal_state.h"
#include "platform/sys/files.h"
#include "platform/sys/sockets.h"
#include "platform/sys/terminal.h"

namespace seq {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int input_fd = 0;
constexpr int output_fd = 1;

// Output is written in one piece per flush; a long run without a read is
// still sent along in pieces of about this size.
constexpr std::size_t output_flush_size = 16 * 1024;
// A piped line is kept up to this length; the rest of it is read and
// dropped, so that endless input without a line end cannot fill memory.
constexpr std::size_t max_piped_line = 64 * 1024;
// How long the terminal may take to answer a cursor-position request.
constexpr milliseconds cursor_report_wait{300};
constexpr milliseconds closing_pause{400};

class StandardConsole final : public ConsoleDevice, private ByteSource {
public:
    StandardConsole() {
        interactive_ = sys::is_terminal(input_fd) && sys::is_terminal(output_fd);
        if (interactive_) {
            if (const auto size = sys::window_size(output_fd)) {
                if (size->ws_col > 0) columns_ = size->ws_col;
                if (size->ws_row > 0) rows_ = size->ws_row;
            }
        }
        terminal::attach(input_fd, output_fd, interactive_);
        terminal::enter_raw_mode();
    }

    ~StandardConsole() override {
        flush();
        terminal::detach();
    }

    bool interactive() const override { return interactive_; }
    int columns() const override { return columns_; }
    int rows() const override { return rows_; }

    void write(std::string_view bytes) override {
        out_.append(bytes);
        if (out_.size() >= output_flush_size) flush();
    }

    void flush() override {
        // An output that is gone cannot show what is left, so a failure
        // drops it; the run goes on, and its end says that it was lost.
        if (out_.empty()) return;
        const auto written = sys::write_all(output_fd, out_);
        if (!written && !lost_output_) lost_output_ = written.error().text();
        out_.clear();
    }

    std::optional<std::string> lost_output() const override { return lost_output_; }

    KeyEvent read_key() override {
        flush();
        // Keys already typed come before a Ctrl+C pressed after them: the
        // decoder sees the break only once nothing more is there to read.
        KeyEvent key = decode_key(*this);
        // A Ctrl+C read as a byte and its signal are one key press.
        if (key.key == Key::ctrl_c) terminal::take_break();
        return key;
    }

    std::optional<std::string> read_line() override {
        flush();
        std::string line;
        bool started = false;  // some byte of this line has been read
        for (;;) {
            // A CR LF pair is one line end: the LF behind a CR that ended
            // the line before is no empty line.
            if (after_carriage_return_ && pending_begin_ < pending_.size()) {
                after_carriage_return_ = false;
                if (pending_[pending_begin_] == '\n') ++pending_begin_;
            }
            if (pending_begin_ < pending_.size()) {
                started = true;
                const auto end = pending_.find_first_of("\r\n", pending_begin_);
                const auto stop = end == std::string::npos ? pending_.size() : end;
                const auto room = max_piped_line - std::min(line.size(), max_piped_line);
                line.append(pending_, pending_begin_, std::min(stop - pending_begin_, room));
                pending_begin_ = stop;
                if (end != std::string::npos) {
                    after_carriage_return_ = pending_[pending_begin_++] == '\r';
                    return line;
                }
            }
            switch (fill(milliseconds{-1}, true)) {
            case Fill::data:
            case Fill::timeout: continue;
            case Fill::interrupted: return std::nullopt;  // the console takes the break
            case Fill::closed:
                if (!started) return std::nullopt;
                return line;
            }
        }
    }

    bool take_break() override { return terminal::take_break(); }

    void pause_briefly() override {
        flush();
        std::this_thread::sleep_for(closing_pause);
    }

    void discard_typeahead() override {
        // A Ctrl+C typed before is a key typed ahead too.
        (void)terminal::take_break();
        if (!interactive_) return;
        (void)sys::discard_typed_input(input_fd);
        pending_.clear();
        pending_begin_ = 0;
    }

    void release(ChildWait wait) override {
        flush();
        terminal::leave_raw_mode();
        released_for_ = wait;
        terminal::ignore_interrupts(wait == ChildWait::any);
    }

    std::optional<CursorPosition> reclaim(bool ask_position) override {
        terminal::catch_interrupts(released_for_ == ChildWait::any);
        if (!interactive_) return std::nullopt;
        terminal::enter_raw_mode();
        if (!ask_position) return std::nullopt;
        write("\033[6n");
        flush();
        const auto deadline = Clock::now() + cursor_report_wait;
        for (;;) {
            compact();
            if (auto position = take_cursor_report(pending_)) return position;
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return std::nullopt;
            if (fill(left, false) == Fill::closed) return std::nullopt;
        }
    }

private:
    ChildWait released_for_ = ChildWait::any;
    enum class Fill { data, timeout, interrupted, closed };

    void compact() {
        pending_.erase(0, pending_begin_);
        pending_begin_ = 0;
    }

    // Reads what is there (waiting at most `timeout`, forever when negative)
    // onto the pending input; a pending break ends the wait when
    // `break_ends_wait`.
    Fill fill(milliseconds timeout, bool break_ends_wait) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            // Keys typed before a Ctrl+C still count: what the terminal
            // already holds is taken first, and the break ends only a wait.
            const bool breaking = break_ends_wait && terminal::break_pending();
            int wait = -1;
            if (breaking) {
                wait = 0;
            } else if (timeout.count() >= 0) {
                const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
                wait = static_cast<int>(std::max<long long>(0, left.count()));
            }
            pollfd p{input_fd, POLLIN, 0};
            const auto ready = sys::poll(std::span(&p, 1), wait);
            if (!ready) {
                if (ready.error().is(EINTR)) continue;
                return Fill::closed;
            }
            if (*ready == 0) return breaking ? Fill::interrupted : Fill::timeout;
            std::byte buffer[4096];
            const auto got = sys::read_some(input_fd, buffer);
            if (got && *got > 0) {
                if (pending_begin_ == pending_.size()) compact();
                pending_.append(reinterpret_cast<const char*>(buffer), *got);
                return Fill::data;
            }
            if (!got && got.error().is(EAGAIN)) continue;
            return Fill::closed;  // end of input, or the terminal hung up (EIO)
        }
    }

    // ByteSource, for the key decoder.
    Result next(milliseconds timeout) override {
        for (;;) {
            if (pending_begin_ < pending_.size())
                return {Status::byte, static_cast<unsigned char>(pending_[pending_begin_++])};
            switch (fill(timeout, true)) {
            case Fill::data: continue;
            case Fill::timeout: return {Status::timeout, 0};
            case Fill::interrupted: return {Status::interrupted, 0};
            case Fill::closed: return {Status::closed, 0};
            }
        }
    }

    void push_back(unsigned char byte) override {
        if (pending_begin_ > 0) {
            pending_[--pending_begin_] = static_cast<char>(byte);
        } else {
            pending_.insert(pending_.begin(), static_cast<char>(byte));
        }
    }

    bool interactive_ = false;
    int columns_ = 80;
    int rows_ = 25;
    std::string out_;
    std::optional<std::string> lost_output_;
    std::string pending_;          // input read, not yet taken
    std::size_t pending_begin_ = 0;
    bool after_carriage_return_ = false;  // the last line read ended in CR
};

}  // namespace

std::unique_ptr<ConsoleDevice> open_standard_console() { return std::make_unique<StandardConsole>(); }

}  // namespace seq
