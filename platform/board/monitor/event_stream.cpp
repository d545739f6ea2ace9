/*
 * Turns the hub's news into the bytes of one page's stream. Each call of next takes what is new
 * since the last, frames it as text events or binary records, and falls back to a keep-alive after
 * a quiet spell. The stream occupies a hub place from open_event_stream until its destructor.
 */
#include "platform/board/monitor/event_stream.h"

#include "platform/board/monitor/base64.h"

namespace seq {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto keep_alive_interval = std::chrono::seconds(10);

class EventStream final : public WebStream {
public:
    EventStream(EventHub& hub, EventFormat format) : hub_(hub), format_(format) {}
    ~EventStream() override { hub_.leave(); }

    // `out` must come in empty: its being empty is what tells that there was no news.
    Next next(std::string& out) override {
        const EventHub::News news = hub_.take(seen_);
        if (news.closed) return Next::end;
        if (news.status) add(out, 's', "status", *news.status);
        if (news.screen) {
            const std::string_view png(reinterpret_cast<const char*>(news.screen->data()), news.screen->size());
            if (format_ == EventFormat::binary) add(out, 'p', "", png);
            else add(out, 'p', "screen", base64_encode(*news.screen));
        }
        const auto now = Clock::now();
        if (out.empty() && now - last_sent_ >= keep_alive_interval) {
            if (format_ == EventFormat::binary) add(out, 'k', "", {});
            else out += ": still here\n\n";
        }
        if (out.empty()) return Next::later;
        last_sent_ = now;
        return Next::data;
    }

private:
    // In text form the payload must be a single line, as a line break would end the data field.
    void add(std::string& out, char kind, std::string_view event, std::string_view payload) const {
        if (format_ == EventFormat::text) {
            out += "event: ";
            out += event;
            out += "\ndata: ";
            out += payload;
            out += "\n\n";
            return;
        }
        const auto length = static_cast<std::uint32_t>(payload.size());
        out += kind;
        // Highest byte first: a length of 300 goes out as 00 00 01 2C.
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((length >> shift) & 0xFF);
        out += payload;
    }

    EventHub& hub_;
    EventFormat format_;
    EventHub::Seen seen_;
    Clock::time_point last_sent_ = Clock::now();
};

}  // namespace

std::shared_ptr<WebStream> open_event_stream(EventHub& hub, EventFormat format) {
    if (!hub.join()) return nullptr;
    return std::make_shared<EventStream>(hub, format);
}

}  // namespace seq
