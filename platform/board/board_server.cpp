/*
 * Runs the board's service loop on a listening socket, one client after another. serve_client
 * gathers bytes in an input buffer, cuts them into messages of header and payload, and gives each
 * to the session, sending any reply before it looks at the next message. Its ClientEnd tells
 * serve_board whether to accept another client or return.
 */
#include "platform/board/board_server.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/board/board_session.h"
#include "platform/board/board_wire.h"
#include "platform/board/log_line.h"
#include "platform/board/server_socket.h"

namespace seq {

namespace {

using Clock = std::chrono::steady_clock;

// Room for the largest message plus one socket read behind it.
constexpr std::size_t read_chunk = 64 * 1024;
constexpr std::size_t input_size = wire::header_size + wire::max_payload + read_chunk;

enum class ClientEnd { closed, dropped, stop };

std::string seconds_text(int milliseconds) {
    std::string text = std::to_string(milliseconds / 1000);
    if (milliseconds % 1000 != 0) {
        // Adding 1000 keeps leading zeros: 2050 ms leaves 50, giving "1050", from which the
        // leading 1 and the trailing zero are cut to make "2.05 s".
        const std::string fraction = std::to_string(1000 + milliseconds % 1000);
        text += "." + fraction.substr(1, fraction.find_last_not_of('0'));
    }
    return text + " s";
}

ClientEnd drop(const std::string& why) {
    log_line("client dropped: " + why);
    return ClientEnd::dropped;
}

ClientEnd serve_client(int fd, const BoardService& service, std::vector<std::uint8_t>& input) {
    BoardSession session(*service.screen, *service.activity);
    std::vector<std::uint8_t> reply;
    // Replies that the client does not take within the idle time drop it.
    set_socket_timeouts(fd, service.idle_timeout_ms);
    // The bytes from begin up to end are received but not yet handled.
    std::size_t begin = 0;
    std::size_t end = 0;
    for (;;) {
        // Handles every complete message already received before waiting again; otherwise a client
        // that sent several at once could wait for a reply while the board waits for input.
        while (end - begin >= wire::header_size) {
            wire::Header header;
            const std::span<const std::uint8_t, wire::header_size> header_bytes(&input[begin], wire::header_size);
            const wire::HeaderCheck check = wire::check_header(header_bytes, header);
            if (check != wire::HeaderCheck::ok) return drop(wire::describe(check, header_bytes));
            const std::size_t frame = wire::header_size + header.length;
            if (end - begin < frame) break;
            session.handle(header.type, std::span(&input[begin + wire::header_size], header.length), reply);
            if (!reply.empty() && send_all(fd, reply) != Io::ok) return drop("it did not take its reply");
            begin += frame;
        }
        if (begin == end) {
            begin = end = 0;
        } else if (input.size() - end < read_chunk) {
            // Moves the unfinished message to the front once less than 64 KiB is free behind it,
            // so the next read has room and the message stays in one piece.
            std::memmove(input.data(), input.data() + begin, end - begin);
            end -= begin;
            begin = 0;
        }
        // Watches the stop descriptor too, so a stop signal ends the service even while a client
        // is idle.
        switch (wait_readable(fd, service.stop_fd, service.idle_timeout_ms)) {
        case Ready::stop: return ClientEnd::stop;
        case Ready::timed_out:
            return drop("it sent nothing for " + seconds_text(service.idle_timeout_ms));
        case Ready::failed: return drop("waiting for it failed: " + last_error_text());
        case Ready::readable: break;
        }
        std::size_t got = 0;
        switch (recv_some(fd, std::span(input).subspan(end), got)) {
        case Io::ok: end += got; break;
        case Io::closed:
            if (begin != end) return drop("it ended in the middle of a message");
            return ClientEnd::closed;
        case Io::timed_out:
        case Io::failed: return drop("reading from it failed: " + last_error_text());
        }
    }
}

}  // namespace

void serve_board(const BoardService& service) {
    // One buffer serves all clients in turn; serve_client starts its positions at zero, so bytes
    // left by the previous client are not read.
    std::vector<std::uint8_t> input(input_size);
    for (;;) {
        switch (wait_readable(service.listen_fd, service.stop_fd, -1)) {
        case Ready::stop: return;
        case Ready::failed: log_line("waiting for clients failed: " + last_error_text()); return;
        case Ready::timed_out:
        case Ready::readable: break;
        }
        Fd client = accept_client(service.listen_fd);
        if (!client) continue;
        service.activity->set_connected(true);
        const ClientEnd end = serve_client(client.get(), service, input);
        // Closed before the snapshot is taken, so the client does not stay connected while that
        // happens.
        client.reset();
        service.activity->set_connected(false);
        if (service.snapshot != nullptr) service.snapshot->take(*service.screen);
        // Tested after the snapshot, so a client cut off by the stop signal still has its screen
        // taken.
        if (end == ClientEnd::stop) return;
    }
}

}  // namespace seq
