// The client side of the board device: the six device operations as framed
// messages on the board's Unix socket (see board_wire.h).
//
// Writes are queued, not sent one by one: a frame of a few hundred rows then
// costs a few socket sends and no round trip per row. The queue goes out
// when it fills, before every call that waits for an answer, and at the
// close. A failed send breaks the connection; every later call then reports
// failure, so a write error shows at the next call that returns a result.
//
// Pipelined control calls (the rectangle before each strip) are queued the
// same way; their answers are read before the answer of the next call that
// waits, or at the close, and a refusal among them makes that call report
// failure. At most max_owed answers are left waiting, so that the board
// never blocks on answers nobody reads while this side blocks on sending.
//
// Every wait has the same bound, board_reply_deadline_ms, counted from the
// board's last sign of life: the connect waits at most that long for the
// board to take it; a send gives up when the board has taken no byte for
// that long, a receive when it has sent none. The board's `wait` messages
// (it has the request but keeps the client waiting) are such signs, so a
// client queued behind a busy board waits as long as the clients before it
// take, while a stopped or hung board is given up on within that time in
// every phase, however large the picture. A board whose queue is full
// says so (`refused`), and that is no board either.
//
// A board that runs out that time, or ends the connection before the
// client has closed it, leaves the client's work undone: the transport
// then counts as unavailable (unavailable_reason says why), so that the
// caller never takes the picture for shown.
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "platform/board/link/board_socket_path.h"
#include "platform/board/link/board_transport.h"
#include "platform/board/link/board_wire.h"
#include "platform/board/link/peer_credentials.h"
#include "platform/board/link/unix_socket.h"
#include "platform/sys/files.h"
#include "platform/sys/sockets.h"

namespace seq {

namespace {

constexpr std::size_t queue_size = 64 * 1024;
// Each answer is one small socket buffer on the board's side; 64 of them
// stay far below what a socket holds.
constexpr std::size_t max_owed = 64;

class SocketTransport final : public BoardTransport {
public:
    SocketTransport() { queue_.reserve(queue_size + wire::header_size + wire::max_payload); }

    bool open() override {
        if (fd_) return false;
        const BoardSocketPath where = board_socket_path();
        unavailable_.clear();
        if (!where.private_dir.empty() && !private_dir_is_safe(where.private_dir)) {
            // No folder at all: no board was ever started there.
            unavailable_ = sys::lstat(where.private_dir).ok()
                               ? where.private_dir + " is not a folder of this user's alone; not using it"
                               : no_board_at(where.path);
            return false;
        }
        auto connected = sys::connect_unix(where.path, board_reply_deadline_ms);
        fd_ = connected ? std::move(*connected) : sys::Fd{};
        broken_ = false;
        if (!connected) unavailable_ = cannot_connect(where.path, connected.error());
        if (fd_ && !board_is_ours(where.path)) fd_.reset();
        path_ = where.path;
        queue_.clear();
        owed_ = 0;
        owed_refused_ = false;
        in_begin_ = in_end_ = 0;
        return static_cast<bool>(fd_);
    }

    bool get_device_info(std::uint16_t& info) override {
        if (!call(wire::MessageType::get_info, {}, {}) || reply_.size() != 3) return false;
        info = wire::get_u16(&reply_[1]);
        return true;
    }

    bool set_device_info(std::uint16_t info) override {
        std::uint8_t word[2];
        wire::put_u16(word, info);
        return call(wire::MessageType::set_info, word, {}) && reply_.size() == 1;
    }

    bool send_control(std::span<const std::uint8_t, control_block_size> block,
                      std::span<const std::uint8_t> data) override {
        if (data.size() > wire::max_control_data) return false;
        return call(wire::MessageType::send_control, block, data) && reply_.size() == 1;
    }

    bool send_control_pipelined(std::span<const std::uint8_t, control_block_size> block,
                                std::span<const std::uint8_t> data) override {
        if (!fd_ || broken_ || data.size() > wire::max_control_data) return false;
        queue(wire::MessageType::send_control, block, data);
        ++owed_;
        if (owed_ >= max_owed) return flush() && take_owed_replies();
        if (queue_.size() >= queue_size) return flush();
        return true;
    }

    bool receive_control(std::span<const std::uint8_t, control_block_size> block,
                         std::span<std::uint8_t> data) override {
        if (data.size() > wire::max_control_data) return false;
        std::uint8_t wanted[4];
        wire::put_u32(wanted, static_cast<std::uint32_t>(data.size()));
        if (!call(wire::MessageType::receive_control, block, wanted)) return false;
        if (reply_.size() != 1 + data.size()) {
            // The board answered with a status of success but the wrong
            // number of bytes: it does not speak our protocol.
            broken_ = true;
            return false;
        }
        std::copy(reply_.begin() + 1, reply_.end(), data.begin());
        return true;
    }

    bool write(std::span<const std::uint8_t> bytes) override {
        if (!fd_ || broken_ || bytes.size() > wire::max_write_bytes) return false;
        queue(wire::MessageType::write, bytes, {});
        if (queue_.size() >= queue_size) return flush();
        return true;
    }

    bool close() override {
        if (!fd_) return false;
        const bool flushed = !broken_ && flush() && take_owed_replies() &&
                             !std::exchange(owed_refused_, false);
        const bool closed = fd_.close().ok();
        queue_.clear();
        owed_ = 0;
        owed_refused_ = false;
        in_begin_ = in_end_ = 0;
        return flushed && closed;
    }

    std::string unavailable_reason() const override { return unavailable_; }

    bool tell_file_name(std::string_view name) override {
        if (!fd_ || broken_) return false;
        if (name.empty()) return true;
        // A longer name is cut to what the board takes; its end is the file's own.
        if (name.size() > wire::max_file_name) name = name.substr(name.size() - wire::max_file_name);
        queue(wire::MessageType::file_name,
              std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()), {});
        if (queue_.size() >= queue_size) return flush();
        return true;
    }

    // The board's own set_fps; true when it took the rate.
    bool set_fps(std::uint32_t thousandths) {
        std::uint8_t value[4];
        wire::put_u32(value, thousandths);
        return call(wire::MessageType::set_fps, value, {}) && reply_.size() == 1;
    }

private:
    static std::string no_board_at(const std::string& path) {
        return "no board is running at " + path + " (start one first: targplus &)";
    }

    static std::string cannot_connect(const std::string& path, sys::Error error) {
        // Nothing there, or a socket nobody listens at any more.
        if (error.is(ENOENT) || error.is(ECONNREFUSED) || error.is(ENOTDIR)) return no_board_at(path);
        // Its backlog stayed full: the board takes no connections.
        if (error.is(EAGAIN))
            return "the board at " + path + " took no connection within " + seconds(board_reply_deadline_ms);
        return "cannot connect to the board at " + path + ": " + error.text();
    }

    static std::string seconds(int milliseconds) { return std::to_string(milliseconds / 1000) + " s"; }

    // The user's own board, or root's; another user's is refused.
    bool board_is_ours(const std::string& path) {
        const auto cred = peer_credentials(fd_.get());
        if (!cred) {
            unavailable_ = "cannot tell whose board is at " + path + ": " + cred.error().text();
            return false;
        }
        if (cred->uid == own_user_id() || cred->uid == 0) return true;
        unavailable_ = "the board at " + path + " belongs to user " + std::to_string(cred->uid) +
                       ", not to this user (" + std::to_string(own_user_id()) + "); not using it";
        return false;
    }

    // Why a send or receive failed, the first time one does: the board
    // ran out of time (it is stopped or hung), or it, or the connection,
    // went away.
    void note(const SocketOutcome& outcome, bool sending = false) {
        if (outcome.ok() || !unavailable_.empty()) return;
        switch (outcome.io) {
        case Io::ok: return;
        case Io::timed_out:
            unavailable_ = "the board at " + path_ + (sending ? " took nothing for " : " said nothing for ") +
                           seconds(board_reply_deadline_ms);
            return;
        case Io::closed:
            unavailable_ = "the board at " + path_ + " ended the connection";
            if (!outcome.text().empty()) unavailable_ += " (" + outcome.text() + ")";
            return;
        case Io::failed:
            unavailable_ = "the connection to the board at " + path_ + " failed: " + outcome.text();
            return;
        }
    }

    void note_refused() {
        if (unavailable_.empty())
            unavailable_ = "the board at " + path_ + " refused the connection: too many clients wait already";
    }

    // A board that refuses a client closes at once, maybe before the
    // client's first request is out: its word may still be there to read.
    void note_refusal() {
        if (in_begin_ != in_end_) return;
        std::array<std::uint8_t, wire::header_size> first{};
        const auto got = sys::receive_some(fd_.get(), std::as_writable_bytes(std::span(first)), MSG_DONTWAIT);
        wire::Header header;
        if (got && *got == first.size() && wire::check_header(first, header) == wire::HeaderCheck::ok &&
            header.type == wire::MessageType::refused)
            note_refused();
    }

    void queue(wire::MessageType type, std::span<const std::uint8_t> a,
               std::span<const std::uint8_t> b) {
        const std::size_t length = a.size() + b.size();
        if (!queue_.empty() && queue_.size() + wire::header_size + length > queue_size) flush();
        const auto header = wire::make_header(type, static_cast<std::uint32_t>(length));
        queue_.insert(queue_.end(), header.begin(), header.end());
        queue_.insert(queue_.end(), a.begin(), a.end());
        queue_.insert(queue_.end(), b.begin(), b.end());
    }

    bool flush() {
        if (broken_) return false;
        if (!queue_.empty()) {
            const SocketOutcome sent = send_all_within(fd_.get(), queue_, board_reply_deadline_ms);
            if (sent.io == Io::closed) note_refusal();
            note(sent, true);
            if (!sent.ok()) broken_ = true;
        }
        queue_.clear();
        return !broken_;
    }

    // Sends one request and waits for its reply; true when the board
    // reported success, and no pipelined call before it was refused. The
    // reply's payload is left in reply_.
    bool call(wire::MessageType type, std::span<const std::uint8_t> a,
              std::span<const std::uint8_t> b) {
        reply_.clear();
        if (!fd_ || broken_) return false;
        queue(type, a, b);
        if (!flush() || !take_owed_replies() || !read_reply()) return false;
        const bool refused_before = std::exchange(owed_refused_, false);
        return reply_[0] == wire::status_ok && !refused_before;
    }

    // Reads the answers of the pipelined calls sent so far, noting a
    // refusal among them. False when the connection broke.
    bool take_owed_replies() {
        for (; owed_ > 0; --owed_) {
            if (!read_reply()) return false;
            if (reply_[0] != wire::status_ok) owed_refused_ = true;
        }
        reply_.clear();
        return true;
    }

    // One reply into reply_; false (and the connection broken) when what
    // comes is not one. Replies are received into a small buffer as many at
    // a time as have arrived, so the answers of a frame's pipelined calls
    // cost a receive or two, not two each.
    bool read_reply() {
        wire::Header header;
        for (;;) {
            if (!buffer_at_least(wire::header_size) ||
                wire::check_header(std::span<const std::uint8_t, wire::header_size>(&in_[in_begin_], wire::header_size),
                                   header) != wire::HeaderCheck::ok) {
                return fail_reply();
            }
            in_begin_ += wire::header_size;
            if (header.type == wire::MessageType::refused) {
                note_refused();
                return fail_reply();
            }
            if (header.type != wire::MessageType::wait) break;
        }
        if (header.type != wire::MessageType::reply || header.length == 0) return fail_reply();
        reply_.resize(header.length);
        const std::size_t buffered = std::min<std::size_t>(header.length, in_end_ - in_begin_);
        std::copy_n(&in_[in_begin_], buffered, reply_.begin());
        in_begin_ += buffered;
        if (buffered < header.length) {
            const SocketOutcome got =
                recv_exact_within(fd_.get(), std::span(reply_).subspan(buffered), board_reply_deadline_ms);
            note(got);
            if (!got.ok()) return fail_reply();
        }
        return true;
    }

    // At least `count` received bytes waiting in in_ (count <= its size).
    bool buffer_at_least(std::size_t count) {
        if (in_end_ - in_begin_ >= count) return true;
        std::copy(&in_[in_begin_], &in_[in_end_], in_.begin());
        in_end_ -= in_begin_;
        in_begin_ = 0;
        while (in_end_ < count) {
            const SocketOutcome got = recv_some_within(fd_.get(), std::span(in_).subspan(in_end_), board_reply_deadline_ms);
            note(got);
            if (!got.ok()) return false;
            in_end_ += got.count;
        }
        return true;
    }

    bool fail_reply() {
        broken_ = true;
        reply_.clear();
        return false;
    }

    sys::Fd fd_;
    std::string path_;
    std::string unavailable_;
    bool broken_ = false;
    std::size_t owed_ = 0;        // pipelined calls whose answers are still to be read
    bool owed_refused_ = false;   // one of those answers was a refusal
    std::vector<std::uint8_t> queue_;
    std::vector<std::uint8_t> reply_;
    std::array<std::uint8_t, 1024> in_;  // received, not yet taken: in_[in_begin_, in_end_)
    std::size_t in_begin_ = 0;
    std::size_t in_end_ = 0;
};

}  // namespace

std::unique_ptr<BoardTransport> make_socket_transport() {
    return std::make_unique<SocketTransport>();
}

Result<void, std::string> set_board_fps(double fps) {
    if (!(fps == 0 || (fps >= 0.1 && fps <= wire::max_fps_thousandths / 1000.0)))
        return std::string("the frame rate must be 0 (none) or 0.1 to 1000");
    SocketTransport board;
    if (!board.open()) return board.unavailable_reason();
    const bool ok = board.set_fps(static_cast<std::uint32_t>(fps * 1000 + 0.5));
    const std::string why = board.unavailable_reason();
    board.close();
    if (ok) return {};
    return why.empty() ? std::string("the board refused the frame rate") : why;
}

}  // namespace seq
