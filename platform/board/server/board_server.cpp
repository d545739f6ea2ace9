#include "platform/board/server/board_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "platform/board/link/board_wire.h"
#include "platform/board/server/board_session.h"
#include "platform/board/server/log_line.h"
#include "platform/board/server/server_socket.h"

namespace seq {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Room for the largest message plus one socket read behind it.
constexpr std::size_t read_chunk = 64 * 1024;
constexpr std::size_t input_size = wire::header_size + wire::max_payload + read_chunk;
// Clients kept in the queue; any more are told `refused` and let go, so
// that no connect waits on a full backlog while the board is alive.
constexpr std::size_t max_waiting = 256;
// Connections taken at one go, before the active client is served again.
constexpr int accepts_at_once = 256;
// No further message is taken while this much of the replies is unsent, so
// a client that does not read cannot make the board hold its answers.
constexpr std::size_t reply_backlog = 64 * 1024;
constexpr milliseconds wait_interval{wire::wait_interval_ms};
// After a failed accept (no descriptor left, say) the listener rests this
// long: the client keeps its place in the backlog, and the loop does not
// spin on a listener that stays ready.
constexpr milliseconds accept_pause{200};

const auto wait_frame = wire::make_header(wire::MessageType::wait, 0);
const auto refused_frame = wire::make_header(wire::MessageType::refused, 0);

bool is_command(wire::MessageType type, std::span<const std::uint8_t> payload, std::uint16_t code) {
    return type == wire::MessageType::send_control && wire::get_u16(payload.data()) == code;
}

std::string fps_text(double fps) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", fps);
    return text;
}

struct Waiter {
    sys::Fd fd;
    Clock::time_point told;
    bool gone = false;
};

struct Active {
    Active(sys::Fd f, BoardScreen& screen, BoardActivity& activity, Clock::time_point now)
        : fd(std::move(f)), session(screen, activity), last_received(now), last_drawn(now),
          told(now) {}

    sys::Fd fd;
    BoardSession session;
    std::size_t begin = 0;  // input[begin, end): received, not yet handled
    std::size_t end = 0;
    std::vector<std::uint8_t> out;  // replies; out[0, sent) already went out
    std::size_t sent = 0;
    Clock::time_point last_received;
    Clock::time_point last_drawn;  // or the session's start
    std::optional<Clock::time_point> partial_since;  // a message begun, not whole
    std::optional<Clock::time_point> reply_since;    // a reply waiting to be taken
    std::optional<Clock::time_point> hold_until;     // command 5's answer held
    std::vector<std::uint8_t> held_reply;
    Clock::time_point told;  // the last wait sent while held
    std::uint64_t rows_seen = 0;
    bool snapshot_written = false;  // by its closing call

    std::size_t unsent() const { return out.size() - sent; }
};

class ServiceLoop {
public:
    explicit ServiceLoop(const BoardService& service) : s_(service), input_(input_size) {}

    void run() {
        for (;;) {
            Clock::time_point now = Clock::now();
            if (!active_ && !waiting_.empty()) {
                Waiter next = std::move(waiting_.front());
                waiting_.pop_front();
                start(std::move(next.fd), now);
            }
            Watch watches[3] = {{s_.stop_fd, true}, {s_.listen_fd, !accept_paused(now)}};
            std::size_t count = 2;
            if (active_) watches[count++] = {active_->fd.get(), can_take_input(), active_->unsent() > 0};
            if (auto waited = wait_for_any(std::span<Watch>(watches, count), timeout_ms(now)); !waited) {
                log_line("waiting for clients failed: " + waited.error().text());
                return;
            }
            if (watches[0].readable) return;
            now = Clock::now();
            if (watches[1].readable || (accept_paused_until_ && !accept_paused(now))) accept_waiting(now);
            tell_waiting(now);
            if (active_) serve_active(watches[2].readable, now);
        }
    }

private:
    void start(sys::Fd fd, Clock::time_point now) {
        active_.emplace(std::move(fd), *s_.screen, *s_.activity, now);
        s_.activity->set_connected(true);
    }

    // The client has gone or is dropped: its screen is kept, its snapshot
    // taken when the closing call did not take it.
    void finish() {
        take_shown();
        const bool written = active_->snapshot_written && s_.screen->version() == snapshot_version_;
        active_.reset();
        s_.activity->set_connected(false);
        if (!written) take_snapshot();
        if (s_.snapshot != nullptr) s_.snapshot->answered();
    }

    void drop(const std::string& why) {
        log_line("client dropped: " + why);
        finish();
    }

    // The screen between two sessions, for the monitor, when it changed.
    void take_shown() {
        if (s_.shown == nullptr || s_.screen->version() == shown_version_) return;
        shown_version_ = s_.screen->version();
        s_.shown->take(*s_.screen, s_.activity->client_name(), s_.activity->read().frames);
    }

    bool take_snapshot() {
        if (s_.snapshot == nullptr) return false;
        snapshot_version_ = s_.screen->version();
        s_.snapshot->take(*s_.screen);
        return true;
    }

    bool accept_paused(Clock::time_point now) const { return accept_paused_until_ && now < *accept_paused_until_; }

    // Takes the clients that wait in the backlog. One that cannot be taken
    // stays there: the board says so once, and keeps serving the others
    // while it tries again every accept_pause. One beyond the queue is told
    // so at once (said once in the log until the queue has room again).
    void accept_waiting(Clock::time_point now) {
        if (accept_paused(now)) return;
        accept_paused_until_.reset();
        for (int taken = 0; taken < accepts_at_once; ++taken) {
            AcceptOutcome next = accept_client(s_.listen_fd);
            if (!next.fd) {
                if (next.error.code() == 0) return;
                if (!accept_failing_)
                    log_line("cannot take a waiting client for now: " + next.error.text() + "; trying again");
                accept_failing_ = true;
                accept_paused_until_ = now + accept_pause;
                return;
            }
            accept_failing_ = false;
            if (waiting_.size() >= max_waiting) {
                if (!refusing_)
                    log_line("refusing clients: " + std::to_string(max_waiting) + " are waiting already");
                refusing_ = true;
                (void)send_some(next.fd.get(), refused_frame);
                continue;
            }
            refusing_ = false;
            if (!active_) {
                start(std::move(next.fd), now);
                continue;
            }
            (void)send_some(next.fd.get(), wait_frame);
            waiting_.push_back({std::move(next.fd), now, false});
        }
    }

    // Every waiting client hears from the board at least every interval.
    // One that has gone keeps its place: what it sent is dealt with, and
    // logged, in its turn like anyone's.
    void tell_waiting(Clock::time_point now) {
        for (Waiter& w : waiting_) {
            if (w.gone || now - w.told < wait_interval) continue;
            const Io io = send_some(w.fd.get(), wait_frame).io;
            w.gone = io == Io::closed || io == Io::failed;
            w.told = now;
        }
    }

    bool can_take_input() const {
        return active_ && !active_->hold_until && active_->unsent() < reply_backlog;
    }

    // A whole message received but not yet carried out (the replies before
    // it were held back): it is taken without waiting for more input.
    bool whole_message_waiting() const {
        const Active& a = *active_;
        if (a.end - a.begin < wire::header_size) return false;
        wire::Header header;
        const std::span<const std::uint8_t, wire::header_size> bytes(&input_[a.begin], wire::header_size);
        return wire::check_header(bytes, header) != wire::HeaderCheck::ok ||
               a.end - a.begin >= wire::header_size + header.length;
    }

    int timeout_ms(Clock::time_point now) const {
        if (can_take_input() && whole_message_waiting()) return 0;
        std::optional<Clock::time_point> next;
        auto consider = [&](Clock::time_point t) {
            if (!next || t < *next) next = t;
        };
        for (const Waiter& w : waiting_)
            if (!w.gone) consider(w.told + wait_interval);
        if (accept_paused_until_) consider(*accept_paused_until_);
        if (active_) {
            const Active& a = *active_;
            const BoardDeadlines& d = s_.deadlines;
            if (a.hold_until) {
                consider(*a.hold_until);
                consider(a.told + wait_interval);
            } else {
                consider(a.last_received + milliseconds(d.idle_ms));
                consider(a.last_drawn + milliseconds(d.session_ms));
            }
            if (a.partial_since) consider(*a.partial_since + milliseconds(d.message_ms));
            if (a.reply_since) consider(*a.reply_since + milliseconds(d.message_ms));
        }
        if (!next) return -1;
        if (*next <= now) return 0;
        // Rounded up, so that a deadline has passed when the wait ends.
        return static_cast<int>(std::chrono::ceil<milliseconds>(*next - now).count());
    }

    void serve_active(bool readable, Clock::time_point now) {
        Active& a = *active_;
        if (a.hold_until && now >= *a.hold_until) end_hold(now);
        if (a.hold_until && now - a.told >= wait_interval) {
            a.out.insert(a.out.end(), wait_frame.begin(), wait_frame.end());
            a.told = now;
        }
        if (readable && can_take_input()) {
            if (input_.size() - a.end < read_chunk) compact();
            const SocketOutcome got = recv_some(a.fd.get(), std::span(input_).subspan(a.end));
            switch (got.io) {
            case Io::ok:
                a.end += got.count;
                a.last_received = now;
                break;
            case Io::timed_out: break;  // nothing there after all
            case Io::closed: return closed(now);
            case Io::failed: return drop("reading from it failed: " + got.text());
            }
        }
        if (!take_messages(now)) return;
        if (!send_replies(now)) return;
        if (s_.snapshot != nullptr) s_.snapshot->answered();
        check_deadlines(now);
    }

    // The client closed its end: what it sent whole is still carried out.
    void closed(Clock::time_point now) {
        Active& a = *active_;
        a.hold_until.reset();
        if (!take_messages(now, true)) return;
        if (a.begin != a.end) return drop("it ended in the middle of a message");
        finish();
    }

    void compact() {
        Active& a = *active_;
        std::memmove(input_.data(), input_.data() + a.begin, a.end - a.begin);
        a.end -= a.begin;
        a.begin = 0;
    }

    // Carries out the whole messages received; false when the client was
    // dropped. `draining`: the client has gone, no reply is kept and
    // nothing is held.
    bool take_messages(Clock::time_point now, bool draining = false) {
        Active& a = *active_;
        bool took = false;
        std::vector<std::uint8_t> reply;
        while (draining || (!a.hold_until && a.unsent() < reply_backlog)) {
            if (a.end - a.begin < wire::header_size) break;
            wire::Header header;
            const std::span<const std::uint8_t, wire::header_size> header_bytes(&input_[a.begin], wire::header_size);
            const wire::HeaderCheck check = wire::check_header(header_bytes, header);
            if (check != wire::HeaderCheck::ok) {
                drop(wire::describe(check, header_bytes));
                return false;
            }
            const std::size_t frame = wire::header_size + header.length;
            if (a.end - a.begin < frame) break;
            const std::span<const std::uint8_t> payload(&input_[a.begin + wire::header_size], header.length);
            a.begin += frame;
            took = true;
            a.session.handle(header.type, payload, reply);
            if (draining) continue;
            if (header.type == wire::MessageType::set_fps && reply.size() > wire::header_size &&
                reply[wire::header_size] == wire::status_ok) {
                const double fps = s_.activity->fps_limit();
                log_line(fps > 0 ? "frame rate limit now " + fps_text(fps) + " frames per second"
                                 : "no frame rate limit now");
            }
            if (is_command(header.type, payload, wire::command_begin) && hold_for_frame_time(now, reply)) break;
            if (is_command(header.type, payload, wire::command_state)) take_shown();
            if (is_command(header.type, payload, wire::command_state) && take_snapshot()) {
                // The picture is in place before the answer goes; the time
                // that took counts against none of the client's deadlines.
                now = Clock::now();
                a.last_received = a.last_drawn = now;
                a.snapshot_written = true;
            }
            a.out.insert(a.out.end(), reply.begin(), reply.end());
        }
        if (a.begin == a.end) {
            a.begin = a.end = 0;
            a.partial_since.reset();
        } else if (whole_message_waiting()) {
            // Held back behind unsent replies: the reply deadline runs.
            a.partial_since.reset();
        } else if (took || !a.partial_since) {
            a.partial_since = now;
        }
        if (a.session.rows_drawn() != a.rows_seen) {
            a.rows_seen = a.session.rows_drawn();
            a.last_drawn = now;
            // The snapshot renders these rows now, so that little is left
            // for the closing call.
            if (s_.snapshot != nullptr) s_.snapshot->drawn(*s_.screen);
        }
        return true;
    }

    // With a frame rate limit, the session's frame gets the next frame
    // time; true when that is still to come and the reply is held.
    bool hold_for_frame_time(Clock::time_point now, std::vector<std::uint8_t>& reply) {
        const double fps = s_.activity->fps_limit();
        if (fps <= 0) return false;
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
        const Clock::time_point slot = last_frame_time_ ? std::max(*last_frame_time_ + period, now) : now;
        last_frame_time_ = slot;
        if (slot <= now) return false;
        Active& a = *active_;
        a.hold_until = slot;
        a.held_reply = std::move(reply);
        a.told = now;
        return true;
    }

    // The held session may go on; its time held counts against none of its
    // deadlines: they run from now, as if the session had just begun.
    void end_hold(Clock::time_point now) {
        Active& a = *active_;
        a.hold_until.reset();
        a.out.insert(a.out.end(), a.held_reply.begin(), a.held_reply.end());
        a.held_reply.clear();
        a.last_received = a.last_drawn = now;
        if (a.partial_since) a.partial_since = now;
    }

    bool send_replies(Clock::time_point now) {
        Active& a = *active_;
        while (a.unsent() > 0) {
            const SocketOutcome sent = send_some(a.fd.get(), std::span(a.out).subspan(a.sent));
            if (sent.io == Io::timed_out) break;
            if (!sent.ok()) {
                drop("it did not take its reply: " + sent.text());
                return false;
            }
            a.sent += sent.count;
        }
        if (a.unsent() == 0) {
            a.out.clear();
            a.sent = 0;
            a.reply_since.reset();
        } else if (!a.reply_since) {
            a.reply_since = now;
        }
        return true;
    }

    void check_deadlines(Clock::time_point now) {
        const Active& a = *active_;
        const BoardDeadlines& d = s_.deadlines;
        if (a.partial_since && now - *a.partial_since >= milliseconds(d.message_ms))
            return drop("it did not send a whole message within " + seconds_text(d.message_ms));
        if (a.reply_since && now - *a.reply_since >= milliseconds(d.message_ms))
            return drop("it did not take its reply within " + seconds_text(d.message_ms));
        if (a.hold_until) return;
        if (now - a.last_received >= milliseconds(d.idle_ms))
            return drop("it sent nothing for " + seconds_text(d.idle_ms));
        if (now - a.last_drawn >= milliseconds(d.session_ms))
            return drop("it drew nothing for " + seconds_text(d.session_ms));
    }

    const BoardService& s_;
    std::vector<std::uint8_t> input_;
    std::optional<Active> active_;
    std::deque<Waiter> waiting_;
    std::optional<Clock::time_point> last_frame_time_;
    std::uint64_t snapshot_version_ = 0;  // the screen's version in the last snapshot
    std::uint64_t shown_version_ = 0;     // and in the last shown picture
    std::optional<Clock::time_point> accept_paused_until_;  // after a failed accept
    bool accept_failing_ = false;  // since the last accept that worked: said once
    bool refusing_ = false;        // since the queue was last below its limit: said once
};

}  // namespace

std::string seconds_text(int milliseconds) {
    std::string text = std::to_string(milliseconds / 1000);
    if (milliseconds % 1000 != 0) {
        const std::string fraction = std::to_string(1000 + milliseconds % 1000);
        text += '.';
        text.append(fraction, 1, fraction.find_last_not_of('0'));
    }
    return text + " s";
}

void serve_board(const BoardService& service) { ServiceLoop(service).run(); }

}  // namespace seq
