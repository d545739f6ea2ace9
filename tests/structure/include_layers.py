#!/usr/bin/env python3
"""Who may include whom: the layers of the tree, checked on every include.

    tools/     -> shared/, platform/
    shared/    -> platform/ (console, dosfs, process, options, sys)
    viewer/    -> platform/ (the board's link room only, dosfs, options, sys)
    platform/seqcmd -> the platform libraries below it
    platform/board: the program (targplus) -> its three rooms, each room
        -> the rooms below it: monitor -> server -> link -> platform/sys
    platform/dosfs, console, process -> platform/sys
    platform/sys, platform/options -> nothing of ours
    framegen/  -> platform/options

Nothing runs back up: no platform/ file includes shared/, tools/ or viewer/,
and shared/ includes neither tools/ nor viewer/.

And every system call goes through platform/sys: outside it, a raw call of
the terminal, signal, spawn or ioctl calls (or of write, read and signal in
their global form, ::write) is a fault, unless the line says that it runs
in a signal handler ("raw: in a signal handler"), where the call table is
no place to go. Nor does any code outside it read errno.
"""
import pathlib
import re
import sys

ALLOWED = {
    "platform/sys": {"platform/sys"},
    "platform/options": {"platform/options"},
    "platform/dosfs": {"platform/dosfs", "platform/sys"},
    "platform/console": {"platform/console", "platform/sys"},
    "platform/process": {"platform/process", "platform/sys"},
    "platform/seqcmd": {"platform/seqcmd", "platform/dosfs", "platform/process", "platform/options", "platform/sys"},
    # The seqcmd program (not its library of commands) runs PICLOAD lines
    # of a tool run with the viewer's own code.
    "platform/seqcmd/in_process_viewer.cpp": {"platform/seqcmd", "platform/process", "platform/board/link", "viewer"},
    "platform/board/link": {"platform/board/link", "platform/sys"},
    "platform/board/server": {"platform/board/server", "platform/board/link", "platform/sys"},
    "platform/board/monitor": {"platform/board/monitor", "platform/board/server", "platform/board/link", "platform/sys"},
    "platform/board": {"platform/board", "platform/board/monitor", "platform/board/server", "platform/board/link",
                       "platform/options", "platform/sys"},
    "viewer": {"viewer", "platform/board/link", "platform/dosfs", "platform/options", "platform/sys"},
    "shared": {"shared", "platform/console", "platform/dosfs", "platform/process", "platform/options", "platform/sys"},
    "tools": {"tools", "shared", "platform/dosfs", "platform/options"},
    "framegen": {"framegen", "platform/options"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

# Calls that only platform/sys makes. The first list is caught however it is
# written; the second only as ::name( or a bare call, since our own classes
# have methods of those names (console.write(...)).
SYSTEM_CALLS = ("sigaction", "sigprocmask", "pthread_sigmask", "tcsetattr", "tcgetattr", "tcflush",
                "tcdrain", "isatty", "ioctl", "posix_spawn", "posix_spawnp", "sigpending", "getpeername",
                "getsockopt", "setsockopt", "waitpid", "execve", "execv", "execvp", "fork")
GLOBAL_ONLY = ("write", "read", "signal", "open", "close", "kill")
RAW_CALL = re.compile(
    r"(?<![\w.>:])(?:::)?(" + "|".join(SYSTEM_CALLS) + r")\s*\("
    r"|(?<![\w.>:])::(" + "|".join(GLOBAL_ONLY) + r")\s*\(")
ERRNO = re.compile(r"(?<![\w.>:])errno(?!\w)")
IN_HANDLER = "raw: in a signal handler"


def code_of(line: str) -> str:
    """The line without its comment and string literals, roughly."""
    line = re.sub(r'"(?:\\.|[^"\\])*"', '""', line)
    return line.split("//", 1)[0]


def raw_calls(relative: str, text: str):
    for number, line in enumerate(text.splitlines(), 1):
        if IN_HANDLER in line:
            continue
        code = code_of(line)
        match = RAW_CALL.search(code)
        if match:
            name = match.group(1) or match.group(2)
            yield f"{relative}:{number}: calls {name} directly, not through platform/sys"
        elif ERRNO.search(code):
            yield f"{relative}:{number}: reads errno, which only platform/sys does"


def layer_of(path: str):
    for layer in sorted(ALLOWED, key=len, reverse=True):
        if path == layer or path.startswith(layer + "/"):
            return layer
    return None


def main(root: pathlib.Path) -> int:
    faults = []
    for source in sorted(root.rglob("*")):
        if source.suffix not in {".h", ".cpp", ".c"}:
            continue
        relative = source.relative_to(root).as_posix()
        layer = layer_of(relative)
        if layer is None:
            continue
        text = source.read_text(errors="replace")
        if layer != "platform/sys":
            faults.extend(raw_calls(relative, text))
        for included in INCLUDE.findall(text):
            if "/" not in included:
                continue  # a system header found by its own path (stb_image.h)
            target = layer_of(included)
            if target is None or target not in ALLOWED[layer]:
                faults.append(f"{relative}: includes {included}, which {layer}/ may not use")
    for fault in faults:
        print(fault)
    print(f"{len(faults)} fault(s): includes across the layers, system calls outside platform/sys")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1])))
