// Hand-made hostile Targa files: every way a file can lie about itself
// that the viewer must survive. Each case is built byte by byte in
// hostile_targas.cpp, with a comment on the bytes that matter, and says
// what the viewer must make of it on each board depth.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace seq::test {

// What the viewer must do with a file: refuse it with "Error Reading File"
// and draw nothing; show it (a picture, possibly empty); or, for a file
// that ends before its picture does, draw what it holds with zeros for the
// rest and then say "Error Reading File".
enum class Outcome { error, shown, cut };

inline constexpr std::array<int, 4> board_depths = {8, 16, 24, 32};

struct HostileTarga {
    std::string name;      // 8.3, upper case: the file's name on disk
    std::string about;     // one line: what is wrong with it
    std::string bytes;     // the whole file
    std::array<Outcome, 4> outcome{};  // per board depth, in board_depths order
    // When the file carries no pixel data at all (or only zeros), every byte
    // the board is sent must be 0.
    bool zero_picture = false;
    // On an 8-bit board, where grey and index bytes go out unchanged: every
    // byte the board must be sent, in order.
    std::optional<std::string> sent_on_8bit;
    // picload's x and y arguments, when the case gives a position.
    std::optional<std::pair<int, int>> position;
};

// Every case, in a fixed order.
const std::vector<HostileTarga>& hostile_targas();

Outcome outcome_on(const HostileTarga& c, int board_bits);

}  // namespace seq::test
