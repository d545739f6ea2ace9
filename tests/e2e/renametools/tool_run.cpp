#include "tests/e2e/renametools/tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "tests/support/report_line.h"
#include "tests/support/launch_options.h"
#include "tests/support/pty_session.h"
#include "tests/support/test_files.h"

namespace seq::test {

namespace fs = std::filesystem;

std::vector<std::string> dialog_rows(const ToolTexts& tool, const Answers& answers) {
    std::vector<std::string> rows = tool.before_prompts;
    rows.push_back(tool.prefix_prompt + answers.prefix);
    rows.push_back("");
    rows.push_back(tool.first_prompt + answers.first);
    rows.push_back(tool.last_prompt + answers.last);
    rows.insert(rows.end(), static_cast<size_t>(tool.blanks_after_last), "");
    return rows;
}

namespace {

constexpr std::size_t screen_columns = 80;

// A line longer than the screen is wide continues on the next row.
void add_wrapped(std::vector<std::string>& rows, const std::string& line) {
    for (std::size_t at = 0; at == 0 || at < line.size(); at += screen_columns)
        rows.push_back(line.substr(at, screen_columns));
}

// The location digits identify the failing step and are not the tests' to
// fix; their form is. The report line may run on into the next row, so it
// is looked for in the screen as one run of full-width rows; the digits are
// replaced one for one, so every row keeps its place.
void blank_out_address(std::vector<std::string>& rows) {
    std::string cells;
    for (std::string row : rows) {
        row.resize(screen_columns, ' ');
        cells += row;
    }
    cells = mask_report_addresses(std::move(cells));
    for (std::size_t row = 0; row < rows.size(); ++row) {
        std::string text = cells.substr(row * screen_columns, screen_columns);
        text.erase(text.find_last_not_of(' ') + 1);
        rows[row] = text;
    }
}

}  // namespace

std::vector<std::string> error_stop_rows(const ToolTexts& tool, const ErrorStop& stop,
                                         const Answers& answers) {
    std::vector<std::string> rows;
    if (stop.at_first_frame) rows = dialog_rows(tool, answers);
    rows.push_back("");
    add_wrapped(rows, masked_report_line(stop.message, tool.module));
    rows.push_back("");
    rows.push_back("Hit any key to return to system");
    return expected_screen(rows);
}

ToolRun run_tool(const ToolTexts& tool, const fs::path& folder, const Answers& answers) {
    LaunchOptions options;
    options.cwd = folder;
    auto session = PtySession::start(program(tool.program), options);
    ToolRun run;
    const std::pair<const std::string&, const std::string&> questions[] = {
        {tool.prefix_prompt, answers.prefix},
        {tool.first_prompt, answers.first},
        {tool.last_prompt, answers.last},
    };
    for (const auto& [prompt, answer] : questions) {
        if (!session->wait_for_text(prompt)) {
            ADD_FAILURE() << "no question \"" << prompt << "\"\n" << session->screen_text();
            return run;
        }
        session->type(answer);
        session->type("\r");
    }
    if (session->wait_for_text("Hit any key to return to system")) {
        run.screen = session->screen_rows();
        // The closing prompt throws away keys typed before it waits.
        EXPECT_TRUE(session->wait_until_reading());
        session->type("x");
    }
    if (!session->wait_for_exit()) {
        ADD_FAILURE() << "the tool did not end\n" << session->screen_text();
        return run;
    }
    const std::vector<std::string> final_rows = session->screen_rows();
    for (auto row = final_rows.rbegin(); row != final_rows.rend() && run.last_line.empty(); ++row)
        run.last_line = *row;
    if (run.screen.empty()) run.screen = final_rows;
    blank_out_address(run.screen);
    run.exit_code = session->exit_code();
    return run;
}

void make_frames(const fs::path& folder, const std::vector<std::string>& names) {
    for (const std::string& name : names) write_file(folder / name, name);
}

Entries folder_entries(const fs::path& folder) {
    Entries entries;
    for (const std::string& name : list_dir(folder)) {
        const fs::path path = folder / name;
        entries.emplace_back(name, fs::is_directory(path) ? "<dir>" : read_file(path));
    }
    return entries;
}

Entries unchanged(const std::vector<std::string>& names) {
    Entries entries;
    for (const std::string& name : names) entries.emplace_back(name, name);
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace seq::test
