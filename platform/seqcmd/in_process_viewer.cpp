#include "platform/seqcmd/in_process_viewer.h"

#include <string>
#include <vector>

#include "platform/board/link/board_transport.h"
#include "platform/process/process_start.h"
#include "platform/seqcmd/console_io.h"
#include "viewer/picload_run.h"

namespace seq::seqcmd {

namespace {

// As picload's main, with the same output: the message on standard
// output, the reason on standard error, the exit code. The board's
// connection and every buffer of the picture are gone when it returns.
int show_in_process(const Words& argv) {
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (std::string& word : words) args.push_back(word.data());
    args.push_back(nullptr);
    PicloadOutcome outcome;
    {
        const auto transport = make_socket_transport();
        outcome = run_picload(*transport, static_cast<int>(words.size()), args.data());
    }
    if (!outcome.message.empty()) say(outcome.message);
    if (!outcome.reason.empty()) complain("picload: " + outcome.reason);
    return outcome.exit_code;
}

// picload answers a lone --help or --version itself, without the board.
bool shown_without_board(const Words& argv) {
    return argv.size() == 2 && (argv[1] == "--help" || argv[1] == "--version");
}

}  // namespace

std::optional<InProcessProgram> viewer_in_process() {
    const std::string own = own_executable_directory();
    if (own.empty()) return std::nullopt;
    return InProcessProgram{own == "/" ? "/picload" : own + "/picload", &show_in_process, &shown_without_board};
}

}  // namespace seq::seqcmd
