#include "tests/support/input_wait.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

namespace seq::test {
namespace {

bool is_input_wait(long call) {
    for (long wait : {
#ifdef SYS_read
             static_cast<long>(SYS_read),
#endif
#ifdef SYS_poll
             static_cast<long>(SYS_poll),
#endif
#ifdef SYS_ppoll
             static_cast<long>(SYS_ppoll),
#endif
#ifdef SYS_select
             static_cast<long>(SYS_select),
#endif
#ifdef SYS_pselect6
             static_cast<long>(SYS_pselect6),
#endif
#ifdef SYS_epoll_wait
             static_cast<long>(SYS_epoll_wait),
#endif
#ifdef SYS_epoll_pwait
             static_cast<long>(SYS_epoll_pwait),
#endif
         }) {
        if (call == wait) return true;
    }
    return false;
}

// The state letter and process group from /proc/<pid>/stat; the command
// name in parentheses may itself hold blanks and parentheses.
bool read_stat(const std::string& pid, char& state, long& group) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(in, line)) return false;
    size_t close = line.rfind(')');
    if (close == std::string::npos) return false;
    long parent = 0;
    return std::sscanf(line.c_str() + close + 1, " %c %ld %ld", &state, &parent, &group) == 3;
}

// Whether descriptor `fd` of process `pid` is a terminal.
bool is_terminal(const std::string& pid, unsigned long fd) {
    std::error_code ec;
    const auto target = std::filesystem::read_symlink("/proc/" + pid + "/fd/" + std::to_string(fd), ec);
    if (ec) return false;
    const std::string path = target.string();
    return path.starts_with("/dev/pts/") || path.starts_with("/dev/tty") || path == "/dev/console";
}

// /proc/<pid>/syscall names the call a blocked process sleeps in, and its
// arguments. A read counts only on a terminal: a resident interpreter that
// waits for its tool's next line reads a pipe, and is not waiting for a key.
bool sleeps_in_input_wait(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/syscall");
    long call = -1;
    if (!(in >> call) || !is_input_wait(call)) return false;
#ifdef SYS_read
    if (call == SYS_read) {
        std::string fd;
        return (in >> fd) && is_terminal(pid, std::stoul(fd, nullptr, 16));
    }
#endif
    return true;
}

}  // namespace

bool foreground_waits_for_input(int master_fd) {
    pid_t foreground = tcgetpgrp(master_fd);
    if (foreground <= 0) return false;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string pid = it->path().filename().string();
        if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0]))) continue;
        char state = 0;
        long group = 0;
        if (!read_stat(pid, state, group) || group != foreground) continue;
        if (state == 'S' && sleeps_in_input_wait(pid)) return true;
    }
    return false;
}

}  // namespace seq::test
