#include "platform/seqcmd/console_io.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace seq::seqcmd {

namespace {

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere left to say it
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void write_line(int fd, std::string_view line) {
    std::string text(line);
    text += '\n';
    write_all(fd, text);
}

// One answer line without its end; false at end of input.
bool read_answer_line(std::string& line) {
    line.clear();
    for (;;) {
        char c;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return !line.empty();
        if (c == '\n' || c == '\r') return true;
        line += c;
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
    default: return "General failure";
    }
}

bool on_terminal() { return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1; }

bool ask_yes_no(std::string_view prompt) {
    std::string line;
    for (;;) {
        write_all(STDOUT_FILENO, prompt);
        if (!read_answer_line(line)) {
            write_all(STDOUT_FILENO, "\n");
            return false;
        }
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        const char c = line[first];
        if (c == 'Y' || c == 'y') return true;
        if (c == 'N' || c == 'n') return false;
    }
}

}  // namespace seq::seqcmd
