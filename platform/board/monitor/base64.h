// Base64 (RFC 4648, with padding), for pictures sent as data: URLs.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace seq {

std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace seq
