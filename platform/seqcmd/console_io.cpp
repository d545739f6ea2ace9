/*
 * Writes messages and reads answers directly on the standard descriptors. say() and both forms of
 * complain() end in the same line writer, and ask_overwrite() repeats its prompt until an answer's
 * first letter decides. Input is taken one byte at a time, so whatever follows the answer's line
 * stays unread for the next reader of the descriptor.
 */
#include "platform/seqcmd/console_io.h"

#include <unistd.h>

#include <string>

#include "platform/sys/files.h"

namespace seq::seqcmd {

namespace {

// A message that cannot be written has nowhere left to be said.
void write_text(int fd, std::string_view bytes) { (void)sys::write_all(fd, bytes); }

// The line and its end are joined first, so that they go out in one call.
void write_line(int fd, std::string_view line) {
    std::string text(line);
    text += '\n';
    write_text(fd, text);
}

// One answer line without its end; false at end of input.
bool read_answer_line(std::string& line) {
    line.clear();
    for (;;) {
        std::byte c[1];
        const auto got = sys::read_some(STDIN_FILENO, c);
        // A failed read counts as end of input. A last line without a line end, such as "y", is
        // still an answer.
        if (!got || *got == 0) return !line.empty();
        const char ch = static_cast<char>(c[0]);
        if (ch == '\n' || ch == '\r') return true;
        line += ch;
    }
}

}  // namespace

void say(std::string_view line) { write_line(STDOUT_FILENO, line); }

void complain(std::string_view line) { write_line(STDERR_FILENO, line); }

void complain(std::string_view message, std::string_view name) {
    std::string text(message);
    text += " - ";
    text += name;
    complain(text);
}

std::string_view error_text(DosError error) {
    switch (error) {
    case DosError::file_not_found: return "File not found";
    case DosError::path_not_found: return "Path not found";
    case DosError::file_already_exists: return "File already exists";
    case DosError::disk_full: return "Insufficient disk space";
    case DosError::too_many_files: return "Too many open files";
    case DosError::permission_denied: return "Write protect error";
    case DosError::path_file_access_error: return "Access denied";
    case DosError::rename_across_disks: return "Not same device";
    case DosError::bad_file_name: return "Invalid file name";
    case DosError::device_unavailable: return "Invalid drive";
    case DosError::device_io_error: return "General failure";
    case DosError::out_of_memory: return "Insufficient memory";
    case DosError::illegal_function_call: return "Access denied";
    // Errors without words of their own end here.
    default: return "General failure";
    }
}

// Both are needed, since the prompt goes to one and the answer comes from the other.
bool on_terminal() { return sys::is_terminal(STDIN_FILENO) && sys::is_terminal(STDOUT_FILENO); }

OverwriteAnswer ask_overwrite(std::string_view prompt) {
    std::string line;
    for (;;) {
        write_text(STDOUT_FILENO, prompt);
        if (!read_answer_line(line)) {
            // The prompt left the cursor on its line; this ends it before the next message.
            write_text(STDOUT_FILENO, "\n");
            return OverwriteAnswer::no;
        }
        const auto first = line.find_first_not_of(" \t");
        // A blank answer asks again, and line[first] below needs a position inside the line.
        if (first == std::string::npos) continue;
        // Only the first letter counts: "y", " Yes" and "yellow" are all a Yes.
        switch (line[first]) {
        case 'Y': case 'y': return OverwriteAnswer::yes;
        case 'N': case 'n': return OverwriteAnswer::no;
        case 'A': case 'a': return OverwriteAnswer::all;
        case 'K': case 'k': return OverwriteAnswer::keep_all;
        default: break;
        }
    }
}

}  // namespace seq::seqcmd
