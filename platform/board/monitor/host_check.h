// Which Host headers the monitor answers: loopback names and addresses only
// (localhost, 127.x.y.z, [::1], each with or without a port), so that a web
// page whose own name has been rebound to 127.0.0.1 still cannot read the
// screen. A monitor told to listen on another address also answers that
// address, written the same way.
#pragma once

#include <string_view>

namespace seq {

bool is_allowed_host(std::string_view host_header, std::string_view bound_address = {});

}  // namespace seq
