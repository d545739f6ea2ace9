#include "shared/scan_report.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dosfs/host_path.h"
#include "platform/dosfs/typed_name.h"
#include "platform/options/program_options.h"
#include "platform/sys/files.h"
#include "shared/errors.h"
#include "shared/frame_scan.h"
#include "shared/sequence_tool.h"
#include "shared/stop_report.h"

namespace seq {

namespace {

void say_on_stderr(std::string_view program_name, const std::string& text) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program_name.size()), program_name.data(), text.c_str());
}

}  // namespace

int print_folder_scan(std::string_view program_name, std::span<const std::string_view> arguments) {
    // "--" ends the options here as for every tool, so a folder may begin
    // with "-" either way.
    if (!arguments.empty() && arguments[0] == "--") arguments = arguments.subspan(1);
    if (arguments.size() > 1) {
        const std::string name(program_name);
        say_on_stderr(program_name, "--scan takes one folder at most, not '" + printable_argument(arguments[1]) +
                                        "' too (see '" + name + " --help')");
        return usage_exit_code;
    }
    const std::string_view folder = arguments.empty() ? std::string_view{} : arguments[0];
    std::vector<FrameSequence> sequences;
    // Read as every typed name is ("renders\shot1", "C:\renders").
    const auto typed = dosfs::read_typed_name(folder);
    DosError error = typed ? DosError::none : typed.error();
    if (typed) {
        const std::string path =
            typed->last.empty() ? typed->folder_path() : dosfs::join_path(typed->folder_path(), typed->last);
        error = scan_folder(path, sequences);
    }
    if (failed(error)) {
        write_to_standard_error(stop_report_line(program_name, folder, error));
        return error_number(error);
    }
    std::string text;
    for (const FrameSequence& sequence : sequences) {
        text += sequence_line(sequence);
        text += '\n';
    }
    // Lost lines end it as lost output ends any run of the tool.
    if (const auto written = sys::write_all(STDOUT_FILENO, text); !written) {
        write_to_standard_error(lost_output_line(program_name, written.error().text()));
        return lost_output_exit_code;
    }
    return 0;
}

}  // namespace seq
