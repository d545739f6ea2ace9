#include "platform/process/resident_program.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <charconv>
#include <cstddef>
#include <span>

#include "platform/process/start_parts.h"
#include "platform/sys/channel.h"
#include "platform/sys/files.h"
#include "platform/sys/processes.h"
#include "platform/sys/processors.h"

extern char** environ;

namespace seq {

namespace {

std::span<const std::byte> bytes_of(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

}  // namespace

std::optional<int> number_in_message(std::string_view text) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
}

ResidentProgram::~ResidentProgram() { stop(); }

void ResidentProgram::stop() {
    // The end of its input: the program ends by itself.
    if (channel_) (void)reap();
}

SpawnResult::Outcome ResidentProgram::start(const std::string& path, char* const* envp) {
    if (const int error = detail::check_startable(path); error != 0) return detail::outcome_of_start_error(error);
    auto ends = sys::channel_pair();
    if (!ends) return detail::outcome_of_start_error(ends.error().code());
    // The program gets the processors this one was allowed, not the one
    // it keeps to with the program it replaces.
    pin_.release();
    std::string argv0 = path, word(resident_switch), in = std::to_string(ends->child.in.get()),
                out = std::to_string(ends->child.out.get());
    char* argv[] = {argv0.data(), word.data(), in.data(), out.data(), nullptr};
    const auto child = sys::spawn_child(argv0.c_str(), argv, envp ? envp : environ, detail::child_default_signals());
    if (!child) return detail::outcome_of_start_error(child.error().code());
    child_ = *child;
    channel_ = std::move(ends->own);
    share_processor();
    return SpawnResult::Outcome::ran;
}

void ResidentProgram::share_processor() {
    const auto here = sys::current_processor();
    if (!here) return;
    const std::string message = processor_message + std::to_string(*here);
    // Unanswered; one the program never gets only costs time.
    if (sys::send_message(channel_.out.get(), bytes_of(message))) (void)pin_.hold(*here);
}

SpawnResult ResidentProgram::reap() {
    channel_.reset();
    const auto waited = sys::wait_for_child(child_);
    child_ = -1;
    // Nothing left to take turns with.
    pin_.release();
    return detail::result_of_wait(waited);
}

SpawnResult ResidentProgram::run_line(const std::string& path, std::string_view line, char* const* envp) {
    std::string message(1, line_message);
    message += line;
    for (int attempt = 0;; ++attempt) {
        if (!channel_) {
            if (const auto started = start(path, envp); started != SpawnResult::Outcome::ran) {
                SpawnResult refused;
                refused.outcome = started;
                return refused;
            }
        }
        if (sys::send_message(channel_.out.get(), bytes_of(message))) break;
        // Gone before it got the line (killed while it waited): the line
        // has not run, so a fresh start carries it out, once.
        (void)reap();
        if (attempt > 0) return {SpawnResult::Outcome::end_unknown, 0};
    }
    std::byte reply[largest_message];
    const auto got = sys::receive_message(channel_.in.get(), reply);
    // No answer: the program ended while it carried out the line (a signal,
    // Ctrl+C among them), and how it ended is the line's status.
    if (!got || *got == 0) return reap();
    const auto status = number_in_message(std::string_view(reinterpret_cast<const char*>(reply), *got));
    if (!status || *status < 0 || *status > 255) {
        // Garbage is no status: the program is not what it should be.
        stop();
        return {SpawnResult::Outcome::end_unknown, 0};
    }
    return {SpawnResult::Outcome::ran, *status};
}

}  // namespace seq
