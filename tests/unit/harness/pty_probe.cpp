// Stands in for a tool in the harness self-test. The first argument names
// what it does:
//   paint          text at fixed places, ends with the cursor at row 5, col 10
//   ask            asks a line (the terminal echoes it), prints it back, exit 3
//   where          raw mode, ESC[6n, prints the answer it got
//   env NAME...    prints the size, the current directory and NAME=value lines
//   family FILE    starts a child, writes both pids to FILE, then waits
//   flush          a prompt, keys typed ahead dropped once they are there, one key read
//   signal         ends by SIGTERM
//   hang           waits forever
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void put(const std::string& s) {
    ssize_t ignored = write(STDOUT_FILENO, s.data(), s.size());
    (void)ignored;
}

int where() {
    termios saved;
    tcgetattr(STDIN_FILENO, &saved);
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    put("\x1b[2J\x1b[7;12Hx\x1b[6n");
    std::string answer;
    char c;
    while (read(STDIN_FILENO, &c, 1) == 1) {
        answer += c;
        if (c == 'R') break;
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    if (!answer.empty() && answer[0] == '\x1b') answer[0] = '^';
    put("\r\nanswer " + answer + "\r\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "paint") {
        put("\x1b[2J\x1b[H" "first line   \r\n");
        put("\x1b[3;5Hat row 3\x1b[25;1Hlast row");
        put("\x1b[4;1H" "caf\xc3\xa9 \xe9!");
        put("\x1b[5;10H");
        return 0;
    }
    if (mode == "ask") {
        put("Name? ");
        char line[256];
        if (!fgets(line, sizeof line, stdin)) return 1;
        line[strcspn(line, "\r\n")] = '\0';
        put(std::string("Got <") + line + ">\n");
        return 3;
    }
    if (mode == "where") return where();
    if (mode == "flush") {
        put("Hit a key\n");
        // Keys typed ahead: the test types a line after the prompt, and the
        // probe drops it only once it is there, whenever that is.
        pollfd typed{STDIN_FILENO, POLLIN, 0};
        if (poll(&typed, 1, -1) != 1) return 1;
        tcflush(STDIN_FILENO, TCIFLUSH);
        char c = 0;
        if (read(STDIN_FILENO, &c, 1) != 1) return 1;
        put(std::string("key ") + c + "\n");
        return 0;
    }
    if (mode == "env") {
        winsize size{};
        ioctl(STDOUT_FILENO, TIOCGWINSZ, &size);
        char cwd[4096];
        put("size " + std::to_string(size.ws_row) + "x" + std::to_string(size.ws_col) + "\n");
        put(std::string("cwd ") + (getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n");
        put(std::string("tty ") + (isatty(STDIN_FILENO) && getsid(0) == tcgetsid(STDIN_FILENO) ? "own" : "no") + "\n");
        for (int i = 2; i < argc; ++i) {
            const char* value = getenv(argv[i]);
            put(std::string(argv[i]) + "=" + (value ? value : "(unset)") + "\n");
        }
        return 0;
    }
    if (mode == "family" && argc > 2) {
        pid_t child = fork();
        if (child == 0) {
            for (;;) pause();
        }
        FILE* f = fopen(argv[2], "w");
        if (!f) return 1;
        fprintf(f, "%d %d\n", static_cast<int>(getpid()), static_cast<int>(child));
        fclose(f);
        put("started\n");
        for (;;) pause();
    }
    if (mode == "signal") {
        put("going\n");
        raise(SIGTERM);
        return 0;
    }
    if (mode == "hang") {
        put("waiting\n");
        for (;;) pause();
    }
    fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
