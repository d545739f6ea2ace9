// The monitor's HTTP server: plain HTTP/1.1 (no TLS), every request handed
// to one handler whatever its method (the handler decides what it takes,
// after it has checked who asks), one thread that waits on every connection at once (libmicrohttpd's epoll
// loop), so that a slow peer costs a connection slot and never a thread.
//
// Deadlines, counted from the moment a connection opens or finishes its
// previous answer (keep-alive):
//   header_deadline    the request line and all headers have arrived
//   request_deadline   the whole exchange is done: the request read and a
//                      fixed answer sent (a stream has no end, so no bound)
//   stream_stall       a stream's peer takes none of the bytes sent to it
//                      (peer_intake.h) for that long
// A peer past any of them is disconnected, whatever it is still sending or
// reading. No more than max_connections are open at once; a further one is
// refused as it comes. The listening socket is the server's own and does not
// share its port, so a second server on a taken port fails to start.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sys/result.h"

namespace seq {

struct WebLimits {
    std::chrono::milliseconds header_deadline{std::chrono::seconds(5)};
    std::chrono::milliseconds request_deadline{std::chrono::seconds(15)};
    std::chrono::milliseconds stream_stall{std::chrono::seconds(15)};
    unsigned max_connections = 256;
};

// A request as the handler sees it, valid during the call only.
class WebRequest {
public:
    WebRequest(void* connection, std::string method, std::string path)
        : connection_(connection), method_(std::move(method)), path_(std::move(path)) {}
    const std::string& method() const { return method_; }  // "GET", "HEAD", "POST", ...
    const std::string& path() const { return path_; }      // without the query
    // A query argument, decoded; nothing when absent.
    std::optional<std::string> query(const char* name) const;
    std::optional<std::string> header(const char* name) const;

private:
    void* connection_;
    std::string method_;
    std::string path_;
};

// An answer that goes on for as long as its source has something to say.
class WebStream {
public:
    virtual ~WebStream() = default;
    enum class Next { data, later, end };
    // Appends the next bytes to `out` (data); or says there are none yet
    // (later: the server asks again after the next wake_streams) or that
    // the stream has ended. Called on the server's thread: it must not wait.
    virtual Next next(std::string& out) = 0;
};

using WebHeaders = std::vector<std::pair<std::string, std::string>>;

struct WebAnswer {
    int status = 200;
    std::string content_type = "text/plain; charset=utf-8";
    std::string body;
    WebHeaders headers{};                  // after the server's default ones
    std::shared_ptr<WebStream> stream{};   // set: a streamed answer, body unused
    bool close = false;                    // close the connection after it
};

using WebHandler = std::function<WebAnswer(const WebRequest&)>;

class WebServer {
public:
    WebServer();
    ~WebServer();  // stops
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Listens on a numeric address (IPv4, or IPv6 without brackets) and
    // port (0: any free one) and starts serving. `headers` go with every
    // answer; the error text when the address cannot be had.
    Result<void, std::string> start(const std::string& host, int port, const WebLimits& limits,
                                    WebHandler handler, WebHeaders headers);
    int port() const;
    // Asks every waiting stream for its next bytes again.
    void wake_streams();
    // Ends the streams, closes every connection and the listening socket.
    void stop();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace seq
