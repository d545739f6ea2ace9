// The monitor's access token: made at start from the kernel's random
// source and carried in the monitor's address, so that only whoever was
// shown the address (the board's owner, on its terminal or in its private
// address file, monitor_address_file.h) can read the screen; loopback TCP
// is open to every local user.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace seq {

// 32 hex digits (128 random bits); nothing when no randomness can be had.
std::optional<std::string> make_monitor_token();

// Compares in time that depends on the lengths only, so that answer times
// tell nothing of how much of a guess was right.
bool tokens_equal(std::string_view given, std::string_view token);

}  // namespace seq
