/*
 * Totals how a run's commands ended, one count() call per command, and words the totals as a
 * closing line.
 */
#include "shared/command_tally.h"

namespace seq {

void CommandTally::count(std::string_view command_line, CommandEnd end) {
    ++run_;
    switch (end) {
    case CommandEnd::failed:
        // Tests the total before raising it, so only the first failure's command line is kept.
        if (failed_++ == 0) first_failed_ = std::string(command_line);
        break;
    case CommandEnd::kept_read_only:
        ++kept_read_only_;
        break;
    case CommandEnd::done:
    case CommandEnd::kept:
    case CommandEnd::interrupted:
        break;
    }
}

std::string CommandTally::line() const {
    std::string text;
    if (failed_ > 0) {
        // The noun follows run_, not failed_: "1 of 3 frame commands failed".
        text = std::to_string(failed_) + " of " + std::to_string(run_) +
               (run_ == 1 ? " frame command failed" : " frame commands failed") +
               "; the first: " + first_failed_;
    }
    if (kept_read_only_ > 0) {
        // Without failures the text is still empty and needs no separator.
        if (!text.empty()) text += "; ";
        text += std::to_string(kept_read_only_) +
                (kept_read_only_ == 1 ? " existing frame kept" : " existing frames kept");
    }
    return text;
}

}  // namespace seq
