// One page's stream of the monitor's news, in one of two forms:
//
//   text    Server-Sent Events (text/event-stream), for any browser:
//             event: status   data: the status JSON
//             event: screen   data: the PNG in base64
//   binary  application/octet-stream, records of
//             1 byte kind ('s' status JSON, 'p' PNG, 'k' keep-alive),
//             4 bytes length (big-endian), the payload;
//           pictures go as they are, a third smaller than in base64.
//
// A quiet stream sends a keep-alive now and then, so that a page that has
// gone is noticed. The stream holds a listener's place in the hub while it
// lives.
#pragma once

#include <chrono>
#include <memory>

#include "platform/board/monitor/event_hub.h"
#include "platform/board/monitor/web_server.h"

namespace seq {

enum class EventFormat { text, binary };

// A stream for one page, or null when the hub has no place left.
std::shared_ptr<WebStream> open_event_stream(EventHub& hub, EventFormat format);

}  // namespace seq
