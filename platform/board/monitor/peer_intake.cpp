#include "platform/board/monitor/peer_intake.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <linux/tcp.h>  // the kernel's tcp_info: the C library's lacks tcpi_bytes_acked
#include <sys/socket.h>

#include <cstring>

#include <span>

#include "platform/sys/sockets.h"

namespace seq {

namespace {

// Copies an IPv4 or IPv6 address and port into the diag id's form.
bool put_end(const sockaddr_storage& address, __be16& port, __be32 (&words)[4]) {
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        port = v4.sin_port;
        std::memcpy(&words[0], &v4.sin_addr, sizeof v4.sin_addr);
        return true;
    }
    if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        port = v6.sin6_port;
        std::memcpy(words, &v6.sin6_addr, sizeof v6.sin6_addr);
        return true;
    }
    return false;
}

// The bytes waiting unread in the receive queue of the peer's socket, when
// that socket is on this machine; nothing otherwise.
std::optional<std::uint64_t> peer_unread(int fd) {
    const auto local = sys::local_address(fd);
    if (!local) return std::nullopt;
    const sockaddr_storage& ours = *local;
    const auto peer = sys::peer_address(fd);
    if (!peer) return std::nullopt;
    const sockaddr_storage& theirs = *peer;

    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = static_cast<std::uint8_t>(theirs.ss_family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    // The peer's socket: its source is our destination and the other way round.
    inet_diag_sockid& id = message.request.id;
    if (!put_end(theirs, id.idiag_sport, id.idiag_src) || !put_end(ours, id.idiag_dport, id.idiag_dst))
        return std::nullopt;
    id.idiag_cookie[0] = id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    const auto diag = sys::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (!diag) return std::nullopt;
    const auto sent = sys::send_some(diag->get(), std::as_bytes(std::span(&message, 1)));
    if (!sent || *sent != sizeof message) return std::nullopt;
    alignas(nlmsghdr) std::byte answer[8192];
    const auto got = sys::receive_some(diag->get(), answer);
    if (!got || *got < sizeof(nlmsghdr)) return std::nullopt;
    const auto* reply = reinterpret_cast<const nlmsghdr*>(answer);
    if (!NLMSG_OK(reply, static_cast<unsigned>(*got)) || reply->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
        reply->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        return std::nullopt;  // an error answer: no such socket here
    const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(reply));
    return found->idiag_rqueue;
}

}  // namespace

std::optional<PeerIntake> peer_intake(int fd) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (!sys::get_option(fd, IPPROTO_TCP, TCP_INFO, &info, length)) return std::nullopt;
    const auto unacknowledged = sys::unacknowledged_bytes(fd);  // sent or queued
    if (!unacknowledged) return std::nullopt;
    const std::uint64_t unread = peer_unread(fd).value_or(0);
    PeerIntake intake;
    intake.taken = info.tcpi_bytes_acked > unread ? info.tcpi_bytes_acked - unread : 0;
    intake.waiting = *unacknowledged > 0 || unread > 0;
    return intake;
}

}  // namespace seq
