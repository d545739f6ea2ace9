// How a step would go, told from the folder as it stands, without changing
// anything: the dry run's view of each frame.
//
// It reads the folder as the real run does, through the same file name
// check, the same case-blind lookups and, for command lines, the
// interpreter's own rules (which file COPY takes, when it keeps, asks or
// refuses, when REN finds its new name taken), so that a dry run and the
// real run agree frame by frame. What the run's earlier steps would have
// changed (a copy made, a file renamed or erased) is remembered and seen
// by the later ones, as the real run would see it.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfs/dos_error.h"
#include "shared/frame_plan.h"

namespace seq {

struct Forecast {
    enum class Outcome {
        as_asked,
        kept,            // an existing target kept: it had no leave to replace
        asked,           // an existing target: the user would be asked
        kept_read_only,  // an existing read-only target kept although replacing was allowed
        fails,           // the command would fail; the run goes on
        stops,           // the tool would end with the error stop
    };
    Outcome outcome = Outcome::as_asked;
    std::string note;                 // why it would not go as asked
    DosError error = DosError::none;  // the error stop, for stops
    std::string subject;              // the file (or command line) the stop names
};

class FrameForecast {
public:
    // on_terminal: whether the interpreter would run on a terminal, where
    // COPY asks before it replaces. COPYCMD is read as the interpreter
    // reads it.
    explicit FrameForecast(bool on_terminal);

    Forecast foresee(const FramePlan& plan);

    // What COPY may do with an existing target: ask (keep where no one can
    // be asked), replace (/Y), keep without asking (/K).
    enum class Leave { ask, replace, keep };

private:
    struct Found {
        DosError error = DosError::none;  // the folder could not be found
        std::string key;                  // the entry's place, its name folded
        std::optional<std::string> host;  // the entry that is there, if any
        bool made = false;                // by an earlier step of this run
    };
    Found look_up(std::string_view path) const;
    void make(const Found& found) { made_.insert(found.key); }
    void take_away(const Found& found);

    Forecast foresee_command(const std::string& line);
    Forecast foresee_copy(const std::vector<std::string>& words);
    Forecast foresee_ren(const std::vector<std::string>& words);
    Forecast foresee_viewer(const std::vector<std::string>& words);
    Forecast foresee_rename(const FramePlan& plan);
    Forecast foresee_erase(const FramePlan& plan);
    Forecast foresee_create(const FramePlan& plan);

    bool on_terminal_;
    std::optional<Leave> copycmd_leave_;
    std::optional<bool> interpreter_starts_;  // asked at the first command line
    std::set<std::string> made_;   // keys of files an earlier step made
    std::set<std::string> gone_;   // host paths of files an earlier step took away
};

}  // namespace seq
