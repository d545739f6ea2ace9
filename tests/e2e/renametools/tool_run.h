// Runs one of the tools that rename or erase frames themselves in a real
// pseudo-terminal: answers its three questions, and returns the final
// screen, the files left in its folder and the exit code.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace seq::test {

// What a tool shows before its last frame loop: all of it comes back on
// the screen of an error stop at the first frame.
struct ToolTexts {
    std::string program;                      // "unpadseq"
    std::string module;                       // "UNPADSEQ", as the report names it
    std::vector<std::string> before_prompts;  // title block and what follows it
    std::string prefix_prompt;                // with its "? "
    std::string first_prompt;
    std::string last_prompt;
    int blanks_after_last = 0;                // the blank lines before the loop
};

struct Answers {
    std::string prefix;
    std::string first;
    std::string last;
};

// The dialog on the screen once all three answers are typed, without the
// trailing blanks that the screen rows drop.
std::vector<std::string> dialog_rows(const ToolTexts& tool, const Answers& answers);

// An error stop as the user sees it: its message, the exit code that
// carries its error number, and whether the first frame failed.
struct ErrorStop {
    const char* message;
    int exit_code;
    bool at_first_frame;  // then the dialog is still on the screen
};

// The error stop after the report line's address is written as ####:####,
// on a screen cleared by a frame done before (nothing before it), or below
// the dialog when the first frame failed.
std::vector<std::string> error_stop_rows(const ToolTexts& tool, const ErrorStop& stop,
                                         const Answers& answers);

struct ToolRun {
    std::vector<std::string> screen;  // the address of a report line as ####:####
    int exit_code = -1;
    // The last row with text once the tool has ended: after an error stop,
    // the line it leaves on standard error below its closing prompt.
    std::string last_line;
};

// A tool run to its end. An error stop's screen is taken at its closing
// prompt, before the key that ends the run is typed.
ToolRun run_tool(const ToolTexts& tool, const std::filesystem::path& folder,
                 const Answers& answers);

// A fixture folder: each file holds its own first name, so a rename shows
// which file went where.
void make_frames(const std::filesystem::path& folder, const std::vector<std::string>& names);

// Each entry of a folder with what it holds ("<dir>" for a folder), sorted.
using Entries = std::vector<std::pair<std::string, std::string>>;
Entries folder_entries(const std::filesystem::path& folder);

// Entries for files that still hold their own first names.
Entries unchanged(const std::vector<std::string>& names);

}  // namespace seq::test
