/*
 * Runs a command line through an external interpreter and turns its exit status into a CommandRun.
 * run_command_line checks the line, finds the interpreter, hands the console over, waits for the
 * child and takes the console back before it judges the result. One exit status can carry two
 * facts, how the command ended and an overwrite choice that outlasts it, which overwrite_switch
 * turns into a switch.
 */
#include "shared/command_bridge.h"

#include <csignal>
#include <vector>

#include "platform/dosfs/dos_error.h"
#include "platform/process/process_start.h"

extern char** environ;

namespace seq {

// Count byte, characters, carriage return, with the return left out of the count: the line "DIR"
// gives 6, "/C DIR" and 13.
std::string CommandTail::bytes() const {
    std::string out;
    out.reserve(characters.size() + 2);
    out += static_cast<char>(count);
    out += characters;
    out += '\r';
    return out;
}

CommandTail make_command_tail(std::string_view command_line) {
    CommandTail tail;
    if (command_line.empty()) return tail;  // count 0, only the carriage return
    tail.characters = "/C ";
    tail.characters += command_line;
    // Callers keep lines to 124 characters, so the count fits its byte and
    // the DOS limit of 127.
    tail.count = static_cast<std::uint8_t>(tail.characters.size());
    return tail;
}

// The first matching entry wins, in exactly this case. A null environment or one without the key
// gives the fallback, but an entry with nothing behind the "=" gives an empty path.
std::string find_interpreter(char* const* environment, std::string_view fallback) {
    static constexpr std::string_view key = "COMSPEC=";
    if (environment) {
        for (char* const* entry = environment; *entry; ++entry) {
            const std::string_view text = *entry;
            if (text.substr(0, key.size()) == key) return std::string(text.substr(key.size()));
        }
    }
    return std::string(fallback);
}

std::string default_interpreter() {
    const std::string directory = own_executable_directory();
    // Without a known directory of its own the tool names no interpreter at
    // all rather than one in the current (frame) directory.
    if (directory.empty()) return {};
    // The root directory already ends in a slash, so appending to it would give "//seqcmd".
    return directory == "/" ? "/seqcmd" : directory + "/seqcmd";
}

namespace {

// The interpreter's arguments as the tail gives them: "/C" and the line, or
// nothing at all for the empty line.
std::vector<std::string> interpreter_arguments(const std::string& path, const CommandTail& tail,
                                               std::string_view command_line) {
    std::vector<std::string> argv{path};
    if (tail.count > 0) {
        argv.emplace_back("/C");
        // The line stays a single argument, blanks and quotes included; taking it apart is left to
        // the interpreter.
        argv.emplace_back(command_line);
    }
    return argv;
}

}  // namespace

// Wildcards and the empty name pass here; check_new_frame_prefix refuses the wildcards on top of
// this.
DosError check_command_name(std::string_view name) {
    for (char c : name) {
        // Where char is signed, bytes from 128 up would be negative without the cast and be
        // refused as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127 || c == ' ' || c == '"') return DosError::bad_file_name;
    }
    return DosError::none;
}

DosError check_new_frame_prefix(std::string_view name) {
    if (name.find_first_of("?*") != std::string_view::npos) return DosError::bad_file_name;
    return check_command_name(name);
}

namespace {

// These values must match what the interpreter exits with. 5, 6 and 7 mean the same ends as 0, 3
// and 4, each with a lasting choice added.
constexpr int kept_status = 3;
constexpr int kept_read_only_status = 4;
constexpr int replaced_after_all_status = 5;
constexpr int kept_after_keep_all_status = 6;
constexpr int read_only_kept_after_all_status = 7;
// The shell's convention for a command ended by a signal: 130, as SIGINT is 2.
constexpr int interrupted_status = 128 + SIGINT;

}  // namespace

namespace {

CommandEnd command_end_of(int exit_status) {
    switch (exit_status) {
    case 0:
    case replaced_after_all_status: return CommandEnd::done;
    case kept_status:
    case kept_after_keep_all_status: return CommandEnd::kept;
    case kept_read_only_status:
    case read_only_kept_after_all_status: return CommandEnd::kept_read_only;
    case interrupted_status: return CommandEnd::interrupted;
    default: return CommandEnd::failed;
    }
}

// Status 7 gives the choice all although its file was kept: the choice and the end are read
// separately.
OverwriteChoice overwrite_choice_of(int exit_status) {
    switch (exit_status) {
    case replaced_after_all_status:
    case read_only_kept_after_all_status: return OverwriteChoice::all;
    case kept_after_keep_all_status: return OverwriteChoice::keep_all;
    default: return OverwriteChoice::none;
    }
}

}  // namespace

// Only a COPY line may report a lasting choice. Status 5 from "DEL X" is therefore a failure and
// not done, while exit_status still holds the 5. The match needs upper case and the blank behind
// the word.
CommandRun command_run_of(int exit_status, std::string_view command_line) {
    const OverwriteChoice choice = overwrite_choice_of(exit_status);
    if (choice != OverwriteChoice::none && !command_line.starts_with("COPY "))
        return {DosError::none, CommandEnd::failed, OverwriteChoice::none, exit_status};
    return {DosError::none, command_end_of(exit_status), choice, exit_status};
}

// The leading blank lets the switch be appended straight to a command line; no choice gives empty
// text.
std::string_view overwrite_switch(OverwriteChoice choice) {
    switch (choice) {
    case OverwriteChoice::all: return " /Y";
    case OverwriteChoice::keep_all: return " /K";
    case OverwriteChoice::none: break;
    }
    return {};
}

// A zero byte would end the line early once it is passed to the interpreter as a C string.
DosError check_command_line(std::string_view command_line) {
    if (command_line.size() > max_command_line || command_line.find('\0') != std::string_view::npos)
        return DosError::illegal_function_call;
    return DosError::none;
}

CommandRun command_run_of_start(const SpawnResult& result, std::string_view command_line) {
    switch (result.outcome) {
    case SpawnResult::Outcome::ran:
        return command_run_of(result.exit_code, command_line);
    // No DosError here, because the command did start; only its end is not known.
    case SpawnResult::Outcome::end_unknown: return {DosError::none, CommandEnd::failed};
    case SpawnResult::Outcome::no_memory: return {DosError::out_of_memory, CommandEnd::failed};
    case SpawnResult::Outcome::cannot_start: break;
    }
    return {DosError::illegal_function_call, CommandEnd::failed};
}

CommandRun run_command_line(Console& console, std::string_view command_line, Console::Cursor cursor) {
    // Comes before the tail, whose count byte relies on the length limit, and before the
    // hand-over, so a refused line leaves the console alone.
    if (const DosError refused = check_command_line(command_line); failed(refused))
        return {refused, CommandEnd::failed};
    const CommandTail tail = make_command_tail(command_line);
    const std::string path = find_interpreter(environ, default_interpreter());

    console.hand_over();
    const SpawnResult result =
        spawn_and_wait(interpreter_arguments(path, tail, command_line), environ);
    // Runs for every outcome, a failed start included, so nothing may return between the hand-over
    // and this.
    console.take_back(cursor);
    return command_run_of_start(result, command_line);
}

}  // namespace seq
