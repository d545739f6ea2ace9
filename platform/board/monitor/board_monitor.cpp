/*
 * Serves the board's screen and status over HTTP from two sides. Requests go through Impl::answer,
 * which checks host, token and method before it picks a path. A thread runs serve_pictures, which
 * publishes status and pictures to the hub and wakes the streams that carry them to the pages.
 * Both sides get the newest picture's PNG from current_shot, which keeps it, so that it is encoded
 * once however many ask. start sets the token and the bound address before the server and the
 * thread run; stop ends the thread first, then closes the hub, then stops the server.
 */
#include "platform/board/monitor/board_monitor.h"

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/board/monitor/event_hub.h"
#include "platform/board/monitor/event_stream.h"
#include "platform/board/monitor/host_check.h"
#include "platform/board/monitor/monitor_page.h"
#include "platform/board/monitor/monitor_token.h"
#include "platform/board/server/png_image.h"

namespace seq {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Integer division makes this 33 ms. It is waited after each round's work, so rounds come no
// faster than that.
constexpr auto picture_interval = std::chrono::milliseconds(1000 / 30);
// Streams are asked again at least this often, so that a quiet one can
// send its keep-alive.
constexpr auto stream_wake_interval = 1s;

// For answers that are not the page: a browser may load nothing from them and show them in no
// frame.
const char* const plain_policy = "default-src 'none'; frame-ancestors 'none'";

// The length of a well-formed UTF-8 sequence at the start of `s`, 0 when
// there is none.
std::size_t utf8_sequence(std::string_view s) {
    // Plain char may be signed; without the cast, bytes from 0x80 up would compare as negative.
    // `s` must not be empty, as b(0) is read before any size check.
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned lead = b(0);
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 are left out: they could only start a two-byte form of a character that fits
    // in one byte.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // A lead byte at the edge of its range narrows the second byte: E0 80 80 would be an
        // overlong U+0000, ED A0 80 the surrogate U+D800, and F4 90 80 80 lies beyond U+10FFFF.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else return 0;
    if (s.size() < length) return 0;
    if (b(1) < low || b(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (b(i) < 0x80 || b(i) > 0xBF) return 0;
    return length;
}

// The number must fill the whole text: "12a", "" and a value too big for int give nullopt. "-3"
// passes, so callers check the range themselves.
std::optional<int> whole_number(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc{} || end != text->data() + text->size()) return std::nullopt;
    return value;
}

// The same answer for a wrong host and a wrong token, so that it does not tell which check failed.
WebAnswer forbidden() {
    WebAnswer answer;
    answer.status = 403;
    answer.body = "Forbidden\n";
    answer.headers.emplace_back("Content-Security-Policy", plain_policy);
    answer.close = true;
    return answer;
}

// Leaves the content type at WebAnswer's default; callers that send JSON or a PNG set their own
// afterwards.
WebAnswer plain(int status, std::string text) {
    WebAnswer answer;
    answer.status = status;
    answer.body = std::move(text);
    answer.headers.emplace_back("Content-Security-Policy", plain_policy);
    return answer;
}

// A shown picture and its PNG.
struct ScreenShot {
    // Kept with the PNG so that its serial and raw pixels belong to that very image.
    std::shared_ptr<const ShownPicture> shown;
    EventHub::Picture png;
};

}  // namespace

std::string json_string(std::string_view text) {
    std::string out = "\"";
    while (!text.empty()) {
        const std::size_t length = utf8_sequence(text);
        if (length == 0) {
            // U+FFFD in UTF-8. Only one byte is dropped before trying again, so a cut-off sequence
            // gives one mark per byte: E2 82 41 becomes two marks and "A".
            out += "\xEF\xBF\xBD";
            text.remove_prefix(1);
            continue;
        }
        const char c = text[0];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out + "\"";
}

// The object is left open after "name": and finished as a std::string, because the client's name
// has no length limit here and would be cut off in the fixed buffer.
std::string board_status_json(const BoardMode& mode, const BoardActivity& activity) {
    const BoardActivity::Reading reading = activity.read();
    char json[320];
    std::snprintf(json, sizeof json,
                  "{\"width\":%d,\"height\":%d,\"bits\":%d,\"pixel_size\":%d,\"frames\":%llu,"
                  "\"fps\":%.1f,\"connected\":%s,\"fps_limit\":%g,\"name\":",
                  mode.width, mode.height, mode.bits, mode.pixel_size(),
                  static_cast<unsigned long long>(reading.frames), reading.frames_per_second,
                  activity.connected() ? "true" : "false", activity.fps_limit());
    return json + json_string(activity.client_name()) + "}";
}

// Holds references to the screen, the activity and the shown pictures, so those must outlive the
// monitor. `mutex` guards `stopping`; `shot_mutex` guards `shot`.
struct BoardMonitor::Impl {
    Impl(const BoardScreen& s, const BoardActivity& a, const ShownPictures& p) : screen(s), activity(a), shown(p) {}

    WebAnswer answer(const WebRequest& request);
    WebAnswer status(const WebRequest& request);
    WebAnswer flipbook_list() const;
    WebAnswer flipbook_picture(const WebRequest& request);
    std::shared_ptr<const ScreenShot> current_shot();
    void serve_pictures();

    const BoardScreen& screen;
    const BoardActivity& activity;
    const ShownPictures& shown;
    std::string token;
    WebServer server;
    EventHub hub;
    std::string bound_address;  // empty for a loopback one

    std::mutex shot_mutex;
    std::shared_ptr<const ScreenShot> shot;

    std::thread pictures;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
};

// The newest shown picture with its PNG, from the cache while the serial is unchanged. The lock is
// held during the encoding, so that callers arriving together wait for one result instead of each
// making their own. The result is const and shared: a caller may go on using it after a newer one
// has replaced it.
std::shared_ptr<const ScreenShot> BoardMonitor::Impl::current_shot() {
    std::lock_guard lock(shot_mutex);
    auto newest = shown.latest();
    if (shot && shot->shown->serial == newest->serial) return shot;
    auto fresh = std::make_shared<ScreenShot>();
    std::vector<std::uint8_t> rgb;
    render_rgb(newest->picture, rgb);
    auto png = std::make_shared<std::vector<std::uint8_t>>();
    // On failure the cached shot stays as it was; its serial still differs from the newest, so the
    // next call tries again.
    if (!encode_png_rgb(newest->picture.mode.width, newest->picture.mode.height, rgb, true, *png)) return nullptr;
    fresh->shown = std::move(newest);
    fresh->png = std::move(png);
    shot = std::move(fresh);
    return shot;
}

WebAnswer BoardMonitor::Impl::status(const WebRequest& request) {
    WebAnswer answer = plain(200, board_status_json(screen.mode(), activity));
    answer.content_type = "application/json";
    const auto x = whole_number(request.query("x"));
    const auto y = whole_number(request.query("y"));
    const BoardMode& mode = screen.mode();
    // Coordinates that are missing, malformed or off the screen are no error: the answer is then
    // the plain status without "pixel".
    if (x && y && *x >= 0 && *x < mode.width && *y >= 0 && *y < mode.height) {
        const auto still = current_shot();
        if (!still) return plain(500, "The picture could not be made.\n");
        const auto bytes = static_cast<std::size_t>(mode.write_pixel_bytes());
        // Rows follow each other without gaps: with a width of 512 and 2 bytes a pixel, x=3, y=1
        // starts at byte (512 + 3) * 2 = 1030.
        const std::uint8_t* p =
            still->shown->picture.pixels.data() + (static_cast<std::size_t>(*y) * static_cast<std::size_t>(mode.width) + static_cast<std::size_t>(*x)) * bytes;
        std::uint32_t value = 0;
        // Goes from the last byte to the first, as the lowest comes first in memory: bytes 00 7C
        // give 0x7C, then 0x7C00. The text gets two hex digits per byte, leading zeros included.
        for (std::size_t i = bytes; i-- > 0;) value = value << 8 | p[i];
        char pixel[96];
        std::snprintf(pixel, sizeof pixel, ",\"pixel\":{\"x\":%d,\"y\":%d,\"value\":\"0x%0*X\"}}", *x, *y,
                      static_cast<int>(bytes * 2), value);
        // Takes off the status object's closing brace; `pixel` ends in two, one for itself and one
        // for the status.
        answer.body.pop_back();
        answer.body += pixel;
    }
    return answer;
}

WebAnswer BoardMonitor::Impl::flipbook_list() const {
    std::string json = "{\"capacity\":" + std::to_string(shown.capacity()) + ",\"pictures\":[";
    bool first = true;
    for (const ShownPictures::Entry& entry : shown.entries()) {
        if (!first) json += ',';
        first = false;
        json += "{\"serial\":" + std::to_string(entry.serial) + ",\"frames\":" + std::to_string(entry.frames) +
                ",\"name\":" + json_string(entry.name) + "}";
    }
    WebAnswer answer = plain(200, json + "]}");
    answer.content_type = "application/json";
    return answer;
}

WebAnswer BoardMonitor::Impl::flipbook_picture(const WebRequest& request) {
    const auto text = request.query("serial").value_or("");
    std::uint64_t serial = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), serial);
    // Text that is empty, has trailing characters or overflows is treated like serial 0 and like a
    // picture already dropped: all end in the 404 below.
    const bool whole = !text.empty() && error == std::errc{} && end == text.data() + text.size();
    const auto kept = whole && serial > 0 ? shown.find(serial) : nullptr;
    if (!kept) return plain(404, "That picture is no longer kept.\n");
    // Encoded anew for each request and without shot_mutex, so that browsing old pictures does not
    // hold up current_shot.
    std::vector<std::uint8_t> rgb;
    render_rgb(kept->picture, rgb);
    std::vector<std::uint8_t> png;
    if (!encode_png_rgb(kept->picture.mode.width, kept->picture.mode.height, rgb, true, png))
        return plain(500, "The picture could not be made.\n");
    WebAnswer answer = plain(200, std::string(png.begin(), png.end()));
    answer.content_type = "image/png";
    return answer;
}

WebAnswer BoardMonitor::Impl::answer(const WebRequest& request) {
    // The order of the checks matters: a request without the right host and token learns nothing
    // about methods or paths. A missing Host header counts as "", which is not allowed.
    if (!is_allowed_host(request.header("Host").value_or(""), bound_address)) return forbidden();
    const auto given = request.query("token");
    if (!given || !tokens_equal(*given, token)) return forbidden();
    if (request.method() != "GET" && request.method() != "HEAD") {
        WebAnswer answer = plain(405, "This monitor only shows; it takes GET requests.\n");
        answer.headers.emplace_back("Allow", "GET, HEAD");
        answer.close = true;
        return answer;
    }

    const std::string& path = request.path();
    if (path == "/") {
        // Made afresh for each page load. The page and its policy header must carry the same
        // value, or the browser will not run the page's script.
        const auto nonce = make_monitor_token();
        if (!nonce) return plain(500, "No random numbers to be had.\n");
        WebAnswer answer;
        answer.content_type = "text/html; charset=utf-8";
        answer.body = monitor_page(token, *nonce, screen.mode());
        answer.headers.emplace_back("Content-Security-Policy",
                                    "default-src 'none'; script-src 'nonce-" + *nonce +
                                        "'; connect-src 'self'; img-src 'self' blob: data:; "
                                        "style-src 'unsafe-inline'; frame-ancestors 'none'; base-uri 'none'; "
                                        "form-action 'none'");
        return answer;
    }
    if (path == "/status") return status(request);
    if (path == "/flipbook") return flipbook_list();
    if (path == "/flipbook/picture") return flipbook_picture(request);
    if (path == "/screen.png") {
        const auto still = current_shot();
        if (!still) return plain(500, "The picture could not be made.\n");
        WebAnswer answer = plain(200, std::string(still->png->begin(), still->png->end()));
        answer.content_type = "image/png";
        return answer;
    }
    if (path == "/events") {
        // Any Accept header that names the binary type chooses it; without one the page gets
        // Server-Sent Events.
        const bool binary = request.header("Accept").value_or("").find("application/octet-stream") != std::string::npos;
        auto stream = open_event_stream(hub, binary ? EventFormat::binary : EventFormat::text);
        if (!stream) return plain(503, "Too many monitor pages are open.\n");
        wake.notify_one();  // a first picture for it without waiting
        WebAnswer answer;
        answer.content_type = binary ? "application/octet-stream" : "text/event-stream";
        answer.headers.emplace_back("Content-Security-Policy", plain_policy);
        answer.stream = std::move(stream);
        return answer;
    }
    return plain(404, "Not found\n");
}

// The picture thread's loop. Each round publishes the status, then a picture if there is a newer
// one and somebody listens, and wakes the streams if there is something to send.
void BoardMonitor::Impl::serve_pictures() {
    std::uint64_t published_serial = 0;
    bool published_any = false;
    auto last_wake = Clock::now();
    std::unique_lock lock(mutex);
    while (!stopping) {
        // Released during the work, so that stop can set `stopping` without waiting for an
        // encoding to end.
        lock.unlock();
        bool news = hub.publish_status(board_status_json(screen.mode(), activity));
        // Without listeners nothing is encoded. Until published_any is set, whatever serial is
        // newest counts as new.
        if (hub.listeners() > 0 && (!published_any || shown.latest()->serial != published_serial)) {
            if (const auto still = current_shot()) {
                hub.publish_screen(still->png);
                // Taken from the shot, not from the check above: a newer picture may have been
                // shown in between. A failed encoding leaves it unchanged, so the next round tries
                // again.
                published_serial = still->shown->serial;
                published_any = true;
                news = true;
            }
        }
        const auto now = Clock::now();
        if (news || now - last_wake >= stream_wake_interval) {
            server.wake_streams();
            last_wake = now;
        }
        lock.lock();
        wake.wait_for(lock, picture_interval, [&] { return stopping; });
    }
}

BoardMonitor::BoardMonitor(const BoardScreen& screen, const BoardActivity& activity, const ShownPictures& shown)
    : impl_(std::make_unique<Impl>(screen, activity, shown)) {}

BoardMonitor::~BoardMonitor() { stop(); }

Result<void, std::string> BoardMonitor::start(const std::string& host, int port, const WebLimits& limits) {
    Impl& m = *impl_;
    const auto token = make_monitor_token();
    if (!token) return std::string("no random numbers for the monitor's token");
    m.token = *token;
    // Without a bound address the check passes loopback names only, so any other host is
    // remembered here for later requests. It expects IPv6 in brackets: "::1" is asked as "[::1]"
    // and counts as loopback.
    if (!is_allowed_host(host.find(':') != std::string::npos ? "[" + host + "]" : host)) m.bound_address = host;
    const WebHeaders headers = {
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
    };
    if (const auto started = m.server.start(host, port, limits, [&m](const WebRequest& r) { return m.answer(r); }, headers);
        !started)
        return "cannot listen on " + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
               std::to_string(port) + ": " + started.error();
    // Started only once the server listens, so a failed start leaves no thread to join.
    m.pictures = std::thread([&m] { m.serve_pictures(); });
    return {};
}

int BoardMonitor::port() const { return impl_->server.port(); }

std::string BoardMonitor::page_path() const { return "/?token=" + impl_->token; }

bool BoardMonitor::loopback_only() const { return impl_->bound_address.empty(); }

// The destructor calls this too, so it may run twice; joinable() then skips the join.
void BoardMonitor::stop() {
    Impl& m = *impl_;
    {
        // Set under the mutex, so that the change cannot fall between the thread's test of
        // `stopping` and its sleep, where the notify would be missed.
        std::lock_guard lock(m.mutex);
        m.stopping = true;
    }
    m.wake.notify_one();
    if (m.pictures.joinable()) m.pictures.join();
    // Nothing publishes any more once the thread is joined. Closing the hub makes each stream end
    // at its next turn.
    m.hub.close();
    m.server.stop();
}

}  // namespace seq
