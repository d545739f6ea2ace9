#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <optional>

#include "platform/seqcmd/command_words.h"
#include "platform/seqcmd/commands.h"
#include "platform/seqcmd/console_io.h"
#include "platform/seqcmd/dos_names.h"
#include "platform/dosfs/dosfs.h"

namespace seq::seqcmd {

namespace {

constexpr std::string_view none_copied = "        0 file(s) copied";
constexpr std::string_view one_copied = "        1 file(s) copied";

int not_copied(std::string_view message, std::string_view name = {}) {
    if (name.empty())
        complain(message);
    else
        complain(message, name);
    say(none_copied);
    return 1;
}

// The leave to replace that COPYCMD gives: "/Y" yes, "/-Y" no, the last
// one written deciding; nothing when it says neither.
std::optional<bool> copycmd_replace() {
    const char* value = std::getenv("COPYCMD");
    if (!value) return std::nullopt;
    std::optional<bool> replace;
    for (const std::string& word : split_words(value)) {
        if (same_word(word, "/Y")) replace = true;
        if (same_word(word, "/-Y")) replace = false;
    }
    return replace;
}

bool is_directory(const std::string& host_path) {
    struct stat st;
    return ::stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A break or hang-up while the bytes move would leave the temporary file
// behind; the signal is held until the copy is whole or gone, then acts.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaddset(&held, s);
        ::sigprocmask(SIG_BLOCK, &held, &saved_);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_;
};

std::optional<dosfs::NewName> resolve_new_form(std::string_view path, DosError& error) {
    return dosfs::resolve_new(join(directory_part(path), new_name_form(last_part(path))), &error);
}

// Where the copy goes: into a directory it keeps the source's name. The
// new name differs from the typed one in case only, so when no entry has it
// under any case the typed name names nothing either, and one lookup (one
// read of a frame folder) serves. An existing entry is looked up as typed.
std::optional<dosfs::NewName> resolve_target(std::string_view source_path, std::string target_path,
                                             DosError& error) {
    if (!last_part(target_path).empty()) {
        auto target = resolve_new_form(target_path, error);
        if (!target || !target->existing) return target;
    }
    if (const auto found = dosfs::resolve(target_path); found && is_directory(*found))
        target_path = join(target_path, last_part(source_path));
    return resolve_new_form(target_path, error);
}

}  // namespace

int copy_command(const Words& args) {
    std::optional<bool> line_replace;
    Words names;
    for (const std::string& word : args) {
        if (!is_switch(word)) {
            names.push_back(word);
        } else if (same_word(word, "/Y")) {
            line_replace = true;
        } else if (same_word(word, "/-Y")) {
            line_replace = false;
        } else if (!same_word(word, "/B") && !same_word(word, "/V")) {
            // /B and /V ask for what every copy here is anyway: bytes as
            // they are, and a write that is checked.
            complain("Invalid switch", word);
            return 1;
        }
    }
    if (names.size() < 2) {
        complain("Required parameter missing");
        return 1;
    }
    if (names.size() > 2) {
        complain("Too many parameters", names[2]);
        return 1;
    }
    bool replace = line_replace ? *line_replace : copycmd_replace().value_or(false);

    const std::string& source_typed = names[0];
    const std::string& target_typed = names[1];
    const auto source_path = host_form(source_typed);
    auto target_path = host_form(target_typed);
    if (!source_path || !target_path) return not_copied("Invalid drive");

    const auto source = dosfs::resolve(*source_path);
    if (!source) return not_copied("File not found", source_typed);
    if (is_directory(*source)) return not_copied("Access denied", source_typed);

    DosError error = DosError::none;
    const auto target = resolve_target(*source_path, *target_path, error);
    if (!target) return not_copied(error_text(error), target_typed);

    // An existing target keeps its own entry (and the case of its name).
    const std::string target_host = target->existing ? *target->existing : target->host_path;
    if (target->existing) {
        if (dosfs::same_file(*source, *target->existing))
            return not_copied("File cannot be copied onto itself");
        if (!replace) {
            if (!on_terminal())
                return not_copied("File already exists",
                                  target_typed + " (use /Y to overwrite)");
            std::string question = "Overwrite ";
            question += target_typed;
            question += " (Yes/No)? ";
            if (!ask_yes_no(question)) {
                say(none_copied);
                return 1;
            }
            replace = true;
        }
    }

    {
        SignalsHeld held;
        error = dosfs::copy_file(*source, target_host, replace);
    }
    if (failed(error)) return not_copied(error_text(error), target_typed);
    say(one_copied);
    return 0;
}

}  // namespace seq::seqcmd
