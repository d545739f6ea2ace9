// A program started once and handed one line at a time over a channel of
// its own, answering each with a status: the tools' way to their own
// command interpreter for a whole run, instead of a start per frame.
//
// Standard input, output and error are inherited as at any start, so what
// the program shows and asks goes to the terminal as before; only the lines
// and their statuses travel over the channel.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/process_start.h"
#include "platform/process/processor_pin.h"
#include "platform/sys/channel.h"

namespace seq {

// The word that tells seqcmd to serve lines over the channel whose two
// descriptors' numbers follow it (the one it reads lines from, the one it
// writes statuses to), instead of running one "/C" line.
inline constexpr std::string_view resident_switch = "/R";

// The channel's messages: a line is 'L' and its characters (so that the
// empty line is a message too); its status is the decimal number. 'P' and
// a processor's number, sent once after the start and not answered: the
// processor the tool keeps to, for the program to keep to between lines
// (see processor_pin.h).
inline constexpr char line_message = 'L';
inline constexpr char processor_message = 'P';

// The number a message carries (a status, a processor): decimal digits and
// nothing else, or none.
std::optional<int> number_in_message(std::string_view text);
inline constexpr std::size_t largest_message = 256;

class ResidentProgram {
public:
    ResidentProgram() = default;
    ResidentProgram(ResidentProgram&&) = default;
    ResidentProgram& operator=(ResidentProgram&&) = default;
    ResidentProgram(const ResidentProgram&) = delete;
    ResidentProgram& operator=(const ResidentProgram&) = delete;
    // Ends the program (the channel closed is its sign to end) and waits.
    ~ResidentProgram();

    // Runs one line, starting `path` first (with argv {path, "/R", in, out})
    // when it is not running. The program's status for the line: what a
    // start of it per line would have given. A program that ends while it
    // carries out the line gives the status it ended with (128 + signal),
    // and the next line starts it afresh; one found ended before the line
    // was handed to it is started again for the line.
    SpawnResult run_line(const std::string& path, std::string_view line, char* const* envp);

    bool running() const { return static_cast<bool>(channel_); }

private:
    SpawnResult::Outcome start(const std::string& path, char* const* envp);
    // The program is gone (or has to be): its wait status, once reaped.
    SpawnResult reap();
    void stop();

    // Both on the processor this process ran on at the start.
    void share_processor();

    sys::ChannelEnd channel_;
    pid_t child_ = -1;
    ProcessorPin pin_;
};

}  // namespace seq
