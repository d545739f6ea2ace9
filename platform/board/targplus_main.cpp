// targplus: the display board and its driver in one process.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/board/link/board_socket_path.h"
#include "platform/board/link/board_transport.h"
#include "platform/board/monitor/board_monitor.h"
#include "platform/board/monitor/monitor_address_file.h"
#include "platform/board/server/board_activity.h"
#include "platform/board/server/board_screen.h"
#include "platform/board/server/board_server.h"
#include "platform/board/server/log_line.h"
#include "platform/board/server/server_socket.h"
#include "platform/board/server/snapshot_writer.h"
#include "platform/board/targplus_options.h"
#include "platform/options/program_options.h"
#include "platform/sys/files.h"

using namespace seq;

namespace {

std::string url_host(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// %g drops trailing zeros and keeps six significant digits: 25.0 gives 25, and 29.97 stays 29.97.
std::string fps_text(double fps) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", fps);
    return text;
}

// --set-fps: the running board takes the new rate from its next frame on.
int tell_board_fps(double fps) {
    if (const auto set = set_board_fps(fps); !set) {
        std::fprintf(stderr, "targplus: %s\n", set.error().c_str());
        return 1;
    }
    if (fps > 0) std::printf("targplus: the board now plays at most %s frames per second\n", fps_text(fps).c_str());
    else std::puts("targplus: the board now plays as fast as its clients draw");
    return 0;
}

// Brings the board up in dependent steps, serves until serve_board returns, then takes it down.
// The result is the exit status: 1 when a step of the start fails, 0 after serving.
int run(const TargplusOptions& options) {
    // Before any thread starts, so that only the service loop sees the signals.
    auto stop = make_stop_signal_fd();
    if (!stop) {
        log_line("cannot watch for signals: " + stop.error().text());
        return 1;
    }
    const BoardSocketPath where = board_socket_path();
    // Only some socket paths come with a directory that the board has to make itself; for the
    // others this name is empty and nothing is created.
    if (!where.private_dir.empty()) {
        if (const auto prepared = prepare_private_dir(where.private_dir); !prepared) {
            log_line(prepared.error());
            return 1;
        }
    }
    // Once this socket listens, its file exists, so every later way out of run has to call
    // remove_socket.
    ListeningSocket socket;
    if (const auto listening = listen_unix(where.path, socket); !listening) {
        log_line(listening.error());
        return 1;
    }

    BoardScreen screen(options.mode);
    BoardActivity activity;
    // Both stay null without --http. The monitor is given the screen, the activity and the
    // pictures, and being declared after them it is destroyed before them.
    std::unique_ptr<ShownPictures> shown;
    std::unique_ptr<BoardMonitor> monitor;
    if (options.http) {
        shown = std::make_unique<ShownPictures>(screen);
        monitor = std::make_unique<BoardMonitor>(screen, activity, *shown);
        if (const auto started = monitor->start(options.http_host, options.http_port); !started) {
            log_line("monitor: " + started.error());
            remove_socket(where.path, socket);
            return 1;
        }
    }
    std::unique_ptr<SnapshotWriter> snapshot;
    // Without --snapshot this stays null, and serve_board is handed the null pointer.
    if (!options.snapshot.empty()) snapshot = std::make_unique<SnapshotWriter>(options.snapshot);

    const BoardMode& mode = options.mode;
    log_line("board " + std::to_string(mode.width) + " x " + std::to_string(mode.height) + " at " +
             std::to_string(mode.bits) + " bits, listening at " + where.path);
    std::string address_file;
    if (monitor) {
        // The port is asked of the monitor, not taken from the options, because port 0 lets it
        // pick a free one. The origin is kept apart from the page path so that it can be logged
        // without the token.
        const std::string origin = "http://" + url_host(options.http_host) + ":" + std::to_string(monitor->port());
        const std::string address = origin + monitor->page_path();
        // The address carries the token: a terminal is the user's own, a
        // log file may not be (see monitor_address_file.h).
        if (sys::is_terminal(STDERR_FILENO)) {
            log_line("monitor at " + address);
        } else {
            const MonitorAddressFile file = write_monitor_address(where.path, monitor->port(), address);
            // Stays empty when the file could not be written, in which case the log gives the
            // reason and there is nothing to delete at the end.
            address_file = file.path;
            if (file.path.empty())
                log_line("monitor at " + origin + "/ (its token is left out of this log: " + file.error + ")");
            else
                log_line("monitor at " + origin + "/; the address with its token is in " + file.path);
        }
        if (!monitor->loopback_only()) log_line("the monitor can be reached from other machines");
    }

    // Set before serving begins, so the first client is already held to it; 0 means no limit.
    activity.set_fps_limit(options.fps);
    if (options.fps > 0) log_line("frame rate limit " + fps_text(options.fps) + " frames per second");

    // The values go in by position: idle, message, session. All three are plain milliseconds, so a
    // swap would compile unnoticed.
    const BoardDeadlines deadlines{options.idle_timeout_ms, options.message_timeout_ms, options.session_timeout_ms};
    // Passes plain pointers to objects that run owns, so they have to outlive this call.
    serve_board({socket.fd.get(), stop->get(), deadlines, &screen, &activity, snapshot.get(), shown.get()});

    // The socket file goes first, so that no new client finds the board by its path while the
    // monitor and the snapshot writer are still finishing.
    remove_socket(where.path, socket);
    if (monitor) monitor->stop();
    if (!address_file.empty()) (void)sys::unlink(address_file);
    // Done by hand rather than at the end of the scope, so that the line saying the board has
    // stopped comes after the last picture is written.
    snapshot.reset();  // writes a pending picture first
    log_line("stopped");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const ProgramInfo program = {"targplus", "[OPTION]...", targplus_help};
    TargplusOptions options;
    // The whole command line is checked before anything acts on it, so a bad option beside --help
    // is still refused.
    if (auto error = parse_targplus_options(std::vector<std::string>(argv + 1, argv + argc), options))
        return refuse_usage(*error, program);
    // The order decides when several are given: --help wins over --version, and both win over
    // starting a board.
    if (options.help) return print_help_text(targplus_help, program);
    if (options.version) return print_version(program);
    if (options.set_fps) return tell_board_fps(*options.set_fps);
    return run(options);
}
