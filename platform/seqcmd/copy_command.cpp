#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <optional>

#include "platform/seqcmd/command_words.h"
#include "platform/seqcmd/commands.h"
#include "platform/seqcmd/console_io.h"
#include "platform/dosfs/host_path.h"
#include "platform/seqcmd/dos_names.h"
#include "platform/dosfs/dosfs.h"
#include "platform/sys/signals.h"

namespace seq::seqcmd {

namespace {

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
        ::sigprocmask(SIG_BLOCK, &held, &saved_);
    }
    // Releasing delivers a held signal: its default action ends the
    // process by that signal, so the caller can tell.
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_;
};

bool ending_signal_pending() {
    const auto pending = sys::pending_signals();
    if (!pending) return false;
    for (int s : ending_signals)
        if (sigismember(&*pending, s) == 1) return true;
    return false;
}

std::optional<dosfs::NewName> resolve_new_form(std::string_view path, DosError& error) {
    const auto split = dosfs::split_last(path);
    return dosfs::resolve_new(dosfs::join_path(split.directory, new_name_form(split.last)), &error);
}

// Where the copy goes: into a directory it keeps the source's name (a link
// to a directory is no such place: it is refused as a target). The
// new name differs from the typed one in case only, so when no entry has it
// under any case the typed name names nothing either, and one lookup (one
// read of a frame folder) serves. An existing entry is looked up as typed.
std::optional<dosfs::NewName> resolve_target(std::string_view source_path, std::string target_path,
                                             DosError& error) {
    if (!dosfs::split_last(target_path).last.empty()) {
        auto target = resolve_new_form(target_path, error);
        if (!target || !target->existing) return target;
    }
    if (const auto found = dosfs::resolve(target_path);
        found && dosfs::entry_kind(*found) == dosfs::EntryKind::directory)
        target_path = dosfs::join_path(target_path, dosfs::split_last(source_path).last);
    return resolve_new_form(target_path, error);
}

// The one file a source names: as typed (case aside), or the one ordinary
// file its wildcards match. Two or more matches are refused: they would all
// be copied onto one target, each replacing the one before.
struct Source {
    std::optional<std::string> path;
    bool several = false;
};
Source find_source(const std::string& source_path) {
    if (!has_wildcard(dosfs::split_last(source_path).last)) return {dosfs::resolve(source_path)};
    dosfs::FileSearch search;
    if (failed(search.first(source_path))) return {};
    Source source{search.host_path()};
    source.several = !failed(search.next());
    return source;
}

}  // namespace

int copy_command(const Words& args) {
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
    bool replace = leave == Leave::replace;
    bool answered_all = false;

    const std::string& source_typed = names[0];
    const std::string& target_typed = names[1];
    const auto source_path = host_form(source_typed);
    auto target_path = host_form(target_typed);
    if (!source_path || !target_path) return not_copied("Invalid drive");
    if (has_wildcard(target_typed)) return not_copied("A target cannot hold a wildcard", target_typed);

    const auto source = find_source(*source_path);
    if (source.several) return not_copied("The wildcard matches more than one file", source_typed);
    if (!source.path) return not_copied("File not found", source_typed);
    // Only an ordinary file is copied: a directory, a FIFO (whose open
    // would wait for a writer) or a device is refused here, before
    // anything is held.
    if (dosfs::entry_kind(*source.path) != dosfs::EntryKind::ordinary_file)
        return not_copied("Access denied", source_typed);

    DosError error = DosError::none;
    // Into a folder the copy takes the name of the file found, not a pattern.
    const std::string& source_name = has_wildcard(*source_path) ? *source.path : *source_path;
    const auto target = resolve_target(source_name, *target_path, error);
    if (!target) return not_copied(error_text(error), target_typed);

    // An existing target keeps its own entry (and the case of its name).
    const std::string target_host = target->existing ? *target->existing : target->host_path;
    if (target->existing) {
        const dosfs::EntryKind kind = dosfs::entry_kind(*target->existing);
        // A directory that is not the copy's place (a link to one, or one
        // under the source's name inside the target directory) is no frame.
        if (kind == dosfs::EntryKind::directory || kind == dosfs::EntryKind::link_to_directory)
            return not_copied("Access denied", target_typed);
        if (dosfs::same_file(*source.path, *target->existing))
            return not_copied("File cannot be copied onto itself");
        if (leave == Leave::keep) return kept("File already exists", target_typed, target_kept);
        if (!replace) {
            if (!on_terminal())
                return kept("File already exists", target_typed + " (use /Y to overwrite)", target_kept);
            std::string question = "Overwrite ";
            question += target_typed;
            question += " (Yes/No/All/Keep all)? ";
            switch (ask_overwrite(question)) {
            case OverwriteAnswer::no:
                say(none_copied);
                return target_kept;
            case OverwriteAnswer::keep_all:
                say(none_copied);
                return kept_after_keep_all;
            case OverwriteAnswer::all:
                answered_all = true;
                break;
            case OverwriteAnswer::yes:
                break;
            }
            replace = true;
        }
    }

    dosfs::CopyResult result;
    {
        SignalsHeld held;
        result = dosfs::copy_file(*source.path, target_host, {replace, &ending_signal_pending});
    }
    // Still here after a stop: the signal was one whose action is not to
    // end the process.
    switch (result.end) {
    case dosfs::CopyResult::End::copied:
        say(one_copied);
        return answered_all ? replaced_after_all : 0;
    case dosfs::CopyResult::End::target_read_only:
        return kept("Access denied", target_typed + " is read-only and was kept",
                    answered_all ? read_only_kept_after_all : read_only_target_kept);
    case dosfs::CopyResult::End::stopped:
        return not_copied("Copy interrupted", target_typed);
    case dosfs::CopyResult::End::failed:
        break;
    }
    if (result.error == DosError::file_already_exists)
        return kept("File already exists", target_typed, target_kept);
    return not_copied(error_text(result.error), target_typed);
}

}  // namespace seq::seqcmd
