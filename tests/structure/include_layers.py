#!/usr/bin/env python3
"""Who may include whom: the layers of the tree, checked on every include.

    tools/     -> shared/, platform/
    shared/    -> platform/ (console, dosfs, process, options, sys)
    viewer/    -> platform/ (board's wire format and client, dosfs, options, sys)
    platform/seqcmd, platform/board -> the platform libraries below them
    platform/dosfs, console, process -> platform/sys
    platform/sys, platform/options -> nothing of ours

Nothing runs back up: no platform/ file includes shared/, tools/ or viewer/,
and shared/ includes neither tools/ nor viewer/.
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
    "platform/board": {"platform/board", "platform/options", "platform/sys"},
    "viewer": {"viewer", "platform/board", "platform/dosfs", "platform/options", "platform/sys"},
    "shared": {"shared", "platform/console", "platform/dosfs", "platform/process", "platform/options", "platform/sys"},
    "tools": {"tools", "shared", "platform/dosfs", "platform/options"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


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
        for included in INCLUDE.findall(source.read_text(errors="replace")):
            if "/" not in included:
                continue  # a system header found by its own path (stb_image.h)
            target = layer_of(included)
            if target is None or target not in ALLOWED[layer]:
                faults.append(f"{relative}: includes {included}, which {layer}/ may not use")
    for fault in faults:
        print(fault)
    print(f"{len(faults)} include(s) across the layers")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1])))
