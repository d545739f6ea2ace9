// COPY: reads its line, finds the source and the place of the target, and
// hands both to dosfs::copy_file, which decides whether the copy may be
// made; this file only asks the question an existing target calls for and
// says what came of it.
#include <csignal>
#include <cstdlib>
#include <optional>

#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/host_path.h"
#include "platform/seqcmd/command_words.h"
#include "platform/seqcmd/commands.h"
#include "platform/seqcmd/console_io.h"
#include "platform/dosfs/typed_name.h"
#include "platform/seqcmd/dos_names.h"
#include "platform/sys/signals.h"

namespace seq::seqcmd {

namespace {

using End = dosfs::CopyResult::End;

bool has_wildcard(std::string_view name) { return name.find_first_of("?*") != std::string_view::npos; }

constexpr std::string_view none_copied = "        0 file(s) copied";
constexpr std::string_view one_copied = "        1 file(s) copied";

// Exit statuses the tools read (main.cpp lists them all). 5, 6 and 7 tell
// a tool that the answer was All or Keep all, so that it can pass the
// choice on (/Y or /K) to the copies of its later frames.
constexpr int copy_failed = 1;
constexpr int target_kept = 3;
constexpr int read_only_target_kept = 4;
constexpr int replaced_after_all = 5;
constexpr int kept_after_keep_all = 6;
constexpr int read_only_kept_after_all = 7;

// What may happen to an existing target: asked about (refused where no one
// can be asked), replaced, or kept without a question.
enum class Leave { ask, replace, keep };

int kept(std::string_view message, std::string_view name, int status) {
    complain(message, name);
    say(none_copied);
    return status;
}

int not_copied(std::string_view message, std::string_view name = {}) {
    if (name.empty())
        complain(message);
    else
        complain(message, name);
    say(none_copied);
    return copy_failed;
}

// The leave to replace that COPYCMD gives: "/Y" yes, "/-Y" ask, the last
// one written deciding; nothing when it says neither.
std::optional<Leave> copycmd_leave() {
    const char* value = std::getenv("COPYCMD");
    if (!value) return std::nullopt;
    std::optional<Leave> leave;
    for (const std::string& word : split_words(value)) {
        if (same_word(word, "/Y")) leave = Leave::replace;
        if (same_word(word, "/-Y")) leave = Leave::ask;
    }
    return leave;
}

// What a COPY line says: the two names as typed, and the leave it gives
// (the line's own switch, else COPYCMD's, else ask).
struct CopyLine {
    std::string source;
    std::string target;
    Leave leave = Leave::ask;
};

// The line's words read, or the exit status of a line refused (said).
Result<CopyLine, int> read_copy_line(const Words& args) {
    std::optional<Leave> line_leave;
    Words names;
    for (const std::string& word : args) {
        // A switch is a word of its own: "/Y" inside or at the end of a
        // name ("/srv/Y", "A.TGA/Y") is part of that name.
        if (!is_switch(word)) {
            names.push_back(word);
        } else if (same_word(word, "/Y")) {
            line_leave = Leave::replace;
        } else if (same_word(word, "/-Y")) {
            line_leave = Leave::ask;
        } else if (same_word(word, "/K")) {
            line_leave = Leave::keep;
        } else if (!same_word(word, "/B") && !same_word(word, "/V")) {
            // /B and /V ask for what every copy here is anyway: bytes as
            // they are, and a write that is checked.
            complain("Invalid switch", word);
            return copy_failed;
        }
    }
    if (names.size() < 2) {
        complain("Required parameter missing");
        return copy_failed;
    }
    if (names.size() > 2) {
        complain("Too many parameters", names[2]);
        return copy_failed;
    }
    const Leave leave = line_leave ? *line_leave : copycmd_leave().value_or(Leave::ask);
    return CopyLine{names[0], names[1], leave};
}

// The host paths of the two typed names.
struct CopyPaths {
    std::string source;  // the one file the source names
    dosfs::NewName target;
};

// The one file a typed source names: as typed (case aside), or the one
// ordinary file its wildcards match. Two or more matches are refused: they
// would all be copied onto one target, each replacing the one before.
Result<std::string, int> find_source(const CopyLine& line, const std::string& source_path) {
    if (!has_wildcard(dosfs::split_last(source_path).last)) {
        if (auto found = dosfs::resolve(source_path)) return std::move(*found);
        return not_copied("File not found", line.source);
    }
    dosfs::FileSearch search;
    if (failed(search.first(source_path))) return not_copied("File not found", line.source);
    std::string found = search.host_path();
    if (!failed(search.next())) return not_copied("The wildcard matches more than one file", line.source);
    return found;
}

Result<dosfs::NewName, DosError> resolve_new_form(std::string_view path) {
    const auto split = dosfs::split_last(path);
    return dosfs::resolve_new(dosfs::join_path(split.directory, new_name_form(split.last)));
}

// Where the copy goes: into a folder (not a link to one, which is refused
// as a target) it keeps the source's name. The new name differs from the
// typed one in case only, so one lookup (one read of a frame folder at
// most) finds an entry under any case, and gives its status with it.
Result<dosfs::NewName, DosError> find_target(std::string_view source_name, const std::string& target_path) {
    const std::string_view source_last = dosfs::split_last(source_name).last;
    if (dosfs::split_last(target_path).last.empty()) {
        // "FRAMES\" or "C:\": the folder itself, if there is one.
        const auto folder = dosfs::resolve(target_path);
        if (!folder) return resolve_new_form(target_path);
        return resolve_new_form(dosfs::join_path(*folder, source_last));
    }
    auto target = resolve_new_form(target_path);
    if (!target || !target->existing || !S_ISDIR(target->existing->status.st_mode)) return target;
    return resolve_new_form(dosfs::join_path(target->existing->host_path, source_last));
}

Result<CopyPaths, int> find_paths(const CopyLine& line) {
    const auto source_path = dosfs::typed_host_path(line.source);
    const auto target_path = dosfs::typed_host_path(line.target);
    if (!source_path || !target_path) return not_copied("Invalid drive");
    if (has_wildcard(line.target)) return not_copied("A target cannot hold a wildcard", line.target);
    auto source = find_source(line, *source_path);
    if (!source) return source.error();
    // Into a folder the copy takes the name of the file found, not a pattern.
    const std::string& source_name = has_wildcard(*source_path) ? *source : *source_path;
    auto target = find_target(source_name, *target_path);
    if (!target) return not_copied(error_text(target.error()), line.target);
    return CopyPaths{std::move(*source), std::move(*target)};
}

// Signals that end the interpreter: while a copy runs they are held, and
// the copy looks for one between its chunks, gives up (the target as it
// was, no temporary file) and lets it act once released.
constexpr int ending_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int s : ending_signals) sigaddset(&held, s);
        if (auto old = sys::block_signals(held)) saved_ = *old;
    }
    // Releasing delivers a held signal: its default action ends the
    // process by that signal, so the caller can tell.
    ~SignalsHeld() {
        if (saved_) (void)sys::set_signal_mask(*saved_);
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    std::optional<sigset_t> saved_;
};

bool ending_signal_pending() {
    const auto pending = sys::pending_signals();
    if (!pending) return false;
    for (int s : ending_signals)
        if (sigismember(&*pending, s) == 1) return true;
    return false;
}

dosfs::CopyResult copy_holding_signals(const CopyPaths& paths, bool replace) {
    SignalsHeld held;
    return dosfs::copy_file(paths.source, paths.target, {replace, &ending_signal_pending});
}

// What came of the copy, said, as the exit status. Still here after a
// stop: the signal was one whose action is not to end the process.
int report(const dosfs::CopyResult& result, const CopyLine& line, bool answered_all) {
    switch (result.end) {
    case End::copied:
        say(one_copied);
        return answered_all ? replaced_after_all : 0;
    case End::target_exists:
        return kept("File already exists", line.target, target_kept);
    case End::target_read_only:
        return kept("Access denied", line.target + " is read-only and was kept",
                    answered_all ? read_only_kept_after_all : read_only_target_kept);
    // A directory that is not the copy's place (a link to one, or one under
    // the source's name inside the target directory) is no frame.
    case End::target_directory:
        return not_copied("Access denied", line.target);
    case End::same_file:
        return not_copied("File cannot be copied onto itself");
    case End::source_not_file:
        return not_copied("Access denied", line.source);
    case End::stopped:
        return not_copied("Copy interrupted", line.target);
    case End::failed:
        break;
    }
    if (result.error == DosError::file_already_exists) return kept("File already exists", line.target, target_kept);
    return not_copied(error_text(result.error), line.target);
}

// An existing target, and no leave to replace it: asked about on a
// terminal, kept elsewhere. A Yes or an All copies again, with leave, onto
// the target looked up afresh: the answer may have taken a while.
int ask_and_copy(const CopyLine& line) {
    if (!on_terminal()) return kept("File already exists", line.target + " (use /Y to overwrite)", target_kept);
    const OverwriteAnswer answer = ask_overwrite("Overwrite " + line.target + " (Yes/No/All/Keep all)? ");
    if (answer == OverwriteAnswer::no || answer == OverwriteAnswer::keep_all) {
        say(none_copied);
        return answer == OverwriteAnswer::no ? target_kept : kept_after_keep_all;
    }
    const auto paths = find_paths(line);
    if (!paths) return paths.error();
    return report(copy_holding_signals(*paths, true), line, answer == OverwriteAnswer::all);
}

}  // namespace

int copy_command(const Words& args) {
    const auto line = read_copy_line(args);
    if (!line) return line.error();
    const auto paths = find_paths(*line);
    if (!paths) return paths.error();
    const auto result = copy_holding_signals(*paths, line->leave == Leave::replace);
    if (result.end != End::target_exists || line->leave != Leave::ask) return report(result, *line, false);
    return ask_and_copy(*line);
}

}  // namespace seq::seqcmd
