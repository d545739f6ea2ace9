#include "platform/board/monitor/web_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "platform/board/monitor/peer_intake.h"
#include "platform/sys/fd.h"
#include "platform/sys/files.h"
#include "platform/sys/sockets.h"

namespace seq {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t stream_block_bytes = 64 * 1024;
constexpr auto watch_interval = 100ms;

// One open connection, as the deadline watch sees it.
struct Connection {
    enum class Phase { request, answer, stream };
    // A duplicate of the connection's socket: shutting it down ends the
    // connection on the server's thread, and it cannot name another
    // socket once the server has closed its own descriptor.
    sys::Fd watch;
    Phase phase = Phase::request;
    Clock::time_point since = Clock::now();  // of the phase; for a stream, of its peer's last intake
    std::uint64_t taken = 0;                  // a stream's bytes its peer has taken
    bool dropped = false;
};

}  // namespace

struct StreamContext;

struct WebServer::Impl {
    MHD_Daemon* daemon = nullptr;
    int port = 0;
    WebLimits limits;
    WebHandler handler;
    WebHeaders headers;

    std::mutex connections_mutex;
    std::unordered_set<Connection*> connections;
    std::condition_variable watch_wake;
    bool watch_stopping = false;
    std::thread watch;

    std::mutex streams_mutex;
    std::unordered_set<StreamContext*> streams;
    bool streams_stopping = false;

    void watch_deadlines();
    void set_phase(MHD_Connection* connection, Connection::Phase phase, bool restart);
};

struct StreamContext {
    WebServer::Impl* server;
    MHD_Connection* connection;
    std::shared_ptr<WebStream> source;
    int fd = -1;  // the connection's socket, watched for the page going away
    std::string pending;
    std::size_t sent = 0;  // of pending
    bool suspended = false;
};

namespace {

void on_connection(void* cls, MHD_Connection* connection, void** socket_context,
                   MHD_ConnectionNotificationCode code) {
    auto& server = *static_cast<WebServer::Impl*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        auto* record = new Connection;
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (info != nullptr) {
            if (auto copy = sys::duplicate(info->connect_fd)) record->watch = std::move(*copy);
            // Without a handle of our own no deadline could end it: refuse it now.
            else (void)sys::shutdown(info->connect_fd, SHUT_RDWR);
        }
        *socket_context = record;
        std::lock_guard lock(server.connections_mutex);
        server.connections.insert(record);
        return;
    }
    auto* record = static_cast<Connection*>(*socket_context);
    if (record == nullptr) return;
    {
        std::lock_guard lock(server.connections_mutex);
        server.connections.erase(record);
    }
    delete record;
    *socket_context = nullptr;
}

void on_completed(void* cls, MHD_Connection* connection, void**, MHD_RequestTerminationCode) {
    // The next request on a kept-alive connection has its own deadlines.
    static_cast<WebServer::Impl*>(cls)->set_phase(connection, Connection::Phase::request, true);
}

ssize_t read_stream(void* cls, std::uint64_t, char* buffer, std::size_t max) {
    auto& stream = *static_cast<StreamContext*>(cls);
    WebServer::Impl& server = *stream.server;
    std::lock_guard lock(server.streams_mutex);
    if (stream.sent == stream.pending.size()) {
        stream.pending.clear();
        stream.sent = 0;
        if (server.streams_stopping) return MHD_CONTENT_READER_END_OF_STREAM;
        switch (stream.source->next(stream.pending)) {
        case WebStream::Next::end: return MHD_CONTENT_READER_END_OF_STREAM;
        case WebStream::Next::later:
        case WebStream::Next::data: break;
        }
        if (stream.pending.empty()) {
            // A quiet stream writes nothing that could fail, so a page that
            // has gone is seen by its socket's hang-up, here, at each wake.
            pollfd peer{stream.fd, POLLRDHUP, 0};
            if (stream.fd >= 0) {
                const auto ready = sys::poll(std::span(&peer, 1), 0);
                if (ready && *ready > 0 && (peer.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
                    return MHD_CONTENT_READER_END_WITH_ERROR;
            }
            // Taken off the server's loop until wake_streams; the lock
            // keeps a wake from resuming it before it is suspended.
            stream.suspended = true;
            MHD_suspend_connection(stream.connection);
            return 0;
        }
    }
    const std::size_t n = std::min(max, stream.pending.size() - stream.sent);
    std::memcpy(buffer, stream.pending.data() + stream.sent, n);
    stream.sent += n;
    return static_cast<ssize_t>(n);
}

void free_stream(void* cls) {
    auto* stream = static_cast<StreamContext*>(cls);
    {
        std::lock_guard lock(stream->server->streams_mutex);
        stream->server->streams.erase(stream);
    }
    delete stream;
}

bool has_body(MHD_Connection* connection) {
    const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    return (length != nullptr && std::strcmp(length, "0") != 0) ||
           MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING) != nullptr;
}

MHD_Result on_request(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                      const char*, std::size_t* upload_size, void** request_context) {
    auto& server = *static_cast<WebServer::Impl*>(cls);
    if (*request_context != nullptr) {
        // A body after the answer was given: read and dropped.
        *upload_size = 0;
        return MHD_YES;
    }
    *request_context = &server;
    server.set_phase(connection, Connection::Phase::answer, false);

    WebAnswer answer = server.handler(WebRequest(connection, method, url));
    // A request that comes with a body is not read on; the connection ends
    // with the answer.
    if (has_body(connection)) answer.close = true;

    MHD_Response* response = nullptr;
    if (answer.stream) {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        auto* stream = new StreamContext{&server, connection, std::move(answer.stream),
                                         info != nullptr ? info->connect_fd : -1, {}, 0, false};
        response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, stream_block_bytes, &read_stream, stream,
                                                     &free_stream);
        if (response == nullptr) {
            delete stream;
            return MHD_NO;
        }
        std::lock_guard lock(server.streams_mutex);
        server.streams.insert(stream);
        server.set_phase(connection, Connection::Phase::stream, true);
    } else {
        response = MHD_create_response_from_buffer(answer.body.size(), answer.body.data(), MHD_RESPMEM_MUST_COPY);
        if (response == nullptr) return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.content_type.c_str());
    for (const auto& [name, value] : server.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
    for (const auto& [name, value] : answer.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
    if (answer.close) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
    MHD_destroy_response(response);
    return queued;
}

// A listening socket of our own: SO_REUSEADDR lets a restarted board take
// its port back at once, and, unlike SO_REUSEPORT, never lets two boards
// listen on one port.
sys::Fd listen_on(const std::string& host, int port, std::string& error) {
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = AF_INET;
    if (auto* v4 = reinterpret_cast<sockaddr_in*>(&address); inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof *v4;
    } else if (auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
               inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        family = AF_INET6;
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof *v6;
    } else {
        error = host + " is not a numeric IP address";
        return {};
    }
    auto fd = sys::socket(family, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (!fd) {
        error = "cannot make a socket: " + fd.error().text();
        return {};
    }
    const int on = 1;
    (void)sys::set_option(fd->get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (family == AF_INET6) (void)sys::set_option(fd->get(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    auto listening = sys::bind(fd->get(), reinterpret_cast<sockaddr*>(&address), length);
    if (listening) listening = sys::listen(fd->get(), 128);
    if (!listening) {
        error = listening.error().is(EADDRINUSE) ? "the port is taken (is another board running on it?)"
                                                 : listening.error().text();
        return {};
    }
    return std::move(*fd);
}

int bound_port(int fd) {
    const auto address = sys::local_address(fd);
    if (!address) return 0;
    if (address->ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&*address)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&*address)->sin_port);
}

}  // namespace

void WebServer::Impl::set_phase(MHD_Connection* connection, Connection::Phase phase, bool restart) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (info == nullptr || info->socket_context == nullptr) return;
    auto* record = static_cast<Connection*>(info->socket_context);
    std::lock_guard lock(connections_mutex);
    record->phase = phase;
    if (restart) record->since = Clock::now();
}

void WebServer::Impl::watch_deadlines() {
    std::unique_lock lock(connections_mutex);
    while (!watch_stopping) {
        const auto now = Clock::now();
        for (Connection* record : connections) {
            if (record->dropped || !record->watch) continue;
            if (record->phase == Connection::Phase::stream) {
                // A stream has no end; its peer must keep taking what it
                // is sent, or it holds a stream's place for nothing.
                const auto intake = peer_intake(record->watch.get());
                if (!intake || !intake->waiting || intake->taken != record->taken) {
                    if (intake) record->taken = intake->taken;
                    record->since = now;
                    continue;
                }
                if (now - record->since < limits.stream_stall) continue;
            } else {
                const auto allowed =
                    record->phase == Connection::Phase::request ? limits.header_deadline : limits.request_deadline;
                if (now - record->since < allowed) continue;
            }
            // Without lingering, the close resets the connection, dropping
            // whatever a slow reader has not taken yet, rather than
            // delivering it at its own pace.
            const linger reset{1, 0};
            (void)sys::set_option(record->watch.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            (void)sys::shutdown(record->watch.get(), SHUT_RDWR);
            record->dropped = true;
        }
        watch_wake.wait_for(lock, watch_interval, [this] { return watch_stopping; });
    }
}

std::optional<std::string> WebRequest::query(const char* name) const {
    const char* value =
        MHD_lookup_connection_value(static_cast<MHD_Connection*>(connection_), MHD_GET_ARGUMENT_KIND, name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> WebRequest::header(const char* name) const {
    const char* value = MHD_lookup_connection_value(static_cast<MHD_Connection*>(connection_), MHD_HEADER_KIND, name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

WebServer::WebServer() : impl_(std::make_unique<Impl>()) {}

WebServer::~WebServer() { stop(); }

Result<void, std::string> WebServer::start(const std::string& host, int port, const WebLimits& limits,
                                           WebHandler handler, WebHeaders headers) {
    Impl& s = *impl_;
    std::string error;
    sys::Fd fd = listen_on(host, port, error);
    if (!fd) return error;
    s.port = bound_port(fd.get());
    s.limits = limits;
    s.handler = std::move(handler);
    s.headers = std::move(headers);
    // An idle connection (a stream whose page stopped reading, say) ends
    // after the whole-request bound as well.
    const auto idle_seconds = static_cast<unsigned>(
        std::max<long long>(1, std::chrono::ceil<std::chrono::seconds>(limits.request_deadline).count()));
    s.daemon = MHD_start_daemon(
        MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr, nullptr, &on_request, &s,
        MHD_OPTION_LISTEN_SOCKET, fd.get(), MHD_OPTION_CONNECTION_LIMIT, limits.max_connections,
        MHD_OPTION_CONNECTION_TIMEOUT, idle_seconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        static_cast<std::size_t>(32 * 1024), MHD_OPTION_NOTIFY_CONNECTION, &on_connection, &s,
        MHD_OPTION_NOTIFY_COMPLETED, &on_completed, &s, MHD_OPTION_END);
    if (s.daemon == nullptr) return std::string("cannot start the web server");
    // The daemon has it now; quiescing gives it back at the stop.
    (void)fd.release();
    s.watch = std::thread([&s] { s.watch_deadlines(); });
    return {};
}

int WebServer::port() const { return impl_->port; }

void WebServer::wake_streams() {
    Impl& s = *impl_;
    std::lock_guard lock(s.streams_mutex);
    for (StreamContext* stream : s.streams) {
        if (!stream->suspended) continue;
        stream->suspended = false;
        MHD_resume_connection(stream->connection);
    }
}

void WebServer::stop() {
    Impl& s = *impl_;
    if (s.daemon == nullptr) return;
    {
        // A suspended connection must be resumed before the daemon stops;
        // each stream then ends at its next read.
        std::lock_guard lock(s.streams_mutex);
        s.streams_stopping = true;
        for (StreamContext* stream : s.streams) {
            if (!stream->suspended) continue;
            stream->suspended = false;
            MHD_resume_connection(stream->connection);
        }
    }
    const MHD_socket listening = MHD_quiesce_daemon(s.daemon);
    MHD_stop_daemon(s.daemon);
    s.daemon = nullptr;
    // Ours again once quiesced: closed at the end of the stop.
    const sys::Fd quiesced(listening != MHD_INVALID_SOCKET ? listening : -1);
    {
        std::lock_guard lock(s.connections_mutex);
        s.watch_stopping = true;
    }
    s.watch_wake.notify_one();
    if (s.watch.joinable()) s.watch.join();
}

}  // namespace seq
