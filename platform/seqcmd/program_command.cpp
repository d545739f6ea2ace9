#include <csignal>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/seqcmd/commands.h"
#include "platform/seqcmd/console_io.h"
#include "platform/dosfs/host_path.h"
#include "platform/dosfs/typed_name.h"
#include "platform/seqcmd/dos_names.h"
#include "platform/dosfs/dos_case.h"
#include "platform/dosfs/dosfs.h"
#include "platform/process/process_start.h"
#include "platform/process/processor_pin.h"
#include "platform/sys/signals.h"

namespace seq::seqcmd {

namespace {

// The program's name as written, then as programs are installed here (in
// lower case), each looked up directly: PICLOAD is found without reading a
// folder that may hold thousands of programs. Any other spelling is found
// as every name is.
std::optional<std::string> startable_in(std::string_view directory, std::string_view name) {
    for (const std::string& spelling : {std::string(name), dosfs::dos_lower(name)}) {
        std::string path = dosfs::join_path(directory, spelling);
        if (can_start(path)) return path;
    }
    auto found = dosfs::resolve(dosfs::join_path(directory, name));
    if (found && can_start(*found)) return found;
    return std::nullopt;
}

// A bare name is looked for in the interpreter's own directory, then along
// PATH. Never in the current directory: a frame folder must not be able to
// put a program of its own in the place of a tool. So empty and relative
// PATH entries, which would mean it, are passed over.
std::optional<std::string> find_program(std::string_view name) {
    if (const std::string own = own_executable_directory(); !own.empty())
        if (auto found = startable_in(own, name)) return found;

    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        if (entry.empty() || entry.front() != '/') continue;
        if (auto found = startable_in(entry, name)) return found;
    }
    return std::nullopt;
}

// A name with a directory in it is the path the user chose.
std::optional<std::string> find_named_path(std::string_view typed) {
    const auto path = dosfs::typed_host_path(typed);
    if (!path) return std::nullopt;
    auto found = dosfs::resolve(*path);
    if (found && can_start(*found)) return found;
    return std::nullopt;
}

bool has_directory(std::string_view name) {
    return name.find_first_of("/\\") != std::string_view::npos;
}

}  // namespace

namespace {

// The interpreter waits as a shell's system() does: Ctrl+C and SIGQUIT are
// the program's (it gets them at their defaults), and the status it ends
// with, by them too, is the line's.
int start_as_child(const Words& argv, ProcessorPin* pin) {
    (void)sys::ignore_signal(SIGINT);
    (void)sys::ignore_signal(SIGQUIT);
    if (pin) pin->release();
    const SpawnResult result = spawn_and_wait(argv);
    if (pin) pin->hold_again();
    (void)sys::default_signal(SIGINT);
    (void)sys::default_signal(SIGQUIT);
    switch (result.outcome) {
    case SpawnResult::Outcome::ran: return result.exit_code;
    case SpawnResult::Outcome::no_memory: complain("Insufficient memory"); return 1;
    case SpawnResult::Outcome::cannot_start: complain("Bad command or file name"); return 1;
    case SpawnResult::Outcome::end_unknown: break;
    }
    return 1;
}

}  // namespace

int program_command(const Words& words, ProgramStart start, const InProcessProgram* in_process, ProcessorPin* pin) {
    const std::string& name = words.front();
    const auto program = has_directory(name) ? find_named_path(name) : find_program(name);
    if (!program) {
        complain("Bad command or file name");
        return 1;
    }
    Words argv = words;
    argv.front() = *program;
    if (start == ProgramStart::as_child) {
        if (in_process && !in_process->left_to_a_start(argv) && dosfs::same_file(*program, in_process->path))
            return in_process->run(argv);
        return start_as_child(argv, pin);
    }
    if (replace_process(argv) == SpawnResult::Outcome::no_memory)
        complain("Insufficient memory");
    else
        complain("Bad command or file name");
    return 1;
}

}  // namespace seq::seqcmd
