// What a run's frame commands came to. The interpreter's messages are
// wiped by the screen clearing after each frame, so a run whose commands
// failed says so in one line after its summary (and ends with exit code 1)
// rather than showing the summary alone as if all had worked.
#pragma once

#include <cstdint>
#include <string>

#include "shared/command_bridge.h"

namespace seq {

inline constexpr int commands_failed_exit_code = 1;

class CommandTally {
public:
    void count(std::string_view command_line, CommandEnd end);

    std::uint64_t failed() const { return failed_; }
    // Nothing to add when every command did its work or kept a frame it
    // was not allowed to replace.
    bool has_line() const { return failed_ > 0 || kept_read_only_ > 0; }
    // "3 of 300 frame commands failed; the first: COPY ...; 2 existing frames kept"
    std::string line() const;

private:
    std::uint64_t run_ = 0;
    std::uint64_t failed_ = 0;
    std::uint64_t kept_read_only_ = 0;
    std::string first_failed_;
};

}  // namespace seq
