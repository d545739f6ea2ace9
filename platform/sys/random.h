// The kernel's random source, wrapped once.
#pragma once

#include <cstddef>
#include <span>

#include "platform/sys/result.h"

namespace seq::sys {

// Fills `into` from the kernel's random source (blocking only until the
// source is first ready, at boot), interruptions and short reads waited
// through.
Result<void> random_bytes(std::span<std::byte> into);

}  // namespace seq::sys
