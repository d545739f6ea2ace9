#!/usr/bin/env python3
"""Every program's manual page renders with man -l without a warning and
names every option the program's own --help lists; the section 7 page on
frame and DOS names renders too.

Usage: manual_pages_test.py BIN_DIR MAN_DIR
"""
import os
import re
import subprocess
import sys

# Built name -> installed name (the page's name).
PROGRAMS = {
    "listseq": "listseq", "dupeseq": "dupeseq", "nameseq": "nameseq", "bumpseq": "bumpseq",
    "dummyseq": "dummyseq", "unpadseq": "unpadseq", "padseq": "padseq", "wipeseq": "wipeseq",
    "playseq": "playseq", "picload": "picload", "seqcmd": "seqcmd", "targplus": "targplus",
}
OTHER_PAGES = ["man7/frame-names.7"]

OPTION = r"(?<![\w/.-])(--[a-z][a-z-]*|-[a-zA-Z]|/[A-Z])(?![\w-])"

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def man(page, *extra):
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="100")
    env.pop("MANPAGER", None)
    env.pop("PAGER", None)
    return subprocess.run(["man", *extra, "-l", page], env=env, capture_output=True, text=True)


def check_renders(page):
    """man -l with groff's warnings on: no warning, and a NAME section."""
    if not os.path.isfile(page):
        fail(f"{page}: missing")
        return None
    result = man(page, "--warnings")
    if result.returncode != 0 or result.stderr.strip():
        fail(f"{page}: man -l exit {result.returncode}, warnings:\n{result.stderr}")
    # Unhyphenated and unjustified, so that every option stands whole.
    text = man(page, "--no-hyphenation", "--no-justification").stdout
    text = re.sub(".\b", "", text)
    if "NAME" not in text:
        fail(f"{page}: no NAME section")
    return text


def options_in_help(help_text):
    """The options a --help lists: those of its usage line, those that open
    a line of its option list, and command switches shown as [/X]."""
    lines = help_text.splitlines()
    options = {"--help", "--version"}
    options.update(re.findall(OPTION, lines[0]))
    for line in lines[1:]:
        if re.match(r"^\s{2,}-", line):
            first_column = re.split(r"\s{2,}", line.strip())[0]
            options.update(re.findall(OPTION, first_column))
    options.update(re.findall(r"\[(/[A-Z])\]", help_text))
    return options


def main():
    bin_dir, man_dir = sys.argv[1], sys.argv[2]
    for built, installed in PROGRAMS.items():
        page = os.path.join(man_dir, "man1", installed + ".1")
        text = check_renders(page)
        if text is None:
            continue
        if not re.search(rf"^\s*{re.escape(installed)} - ", text, re.M):
            fail(f"{page}: NAME does not start with '{installed} - '")
        help_run = subprocess.run([os.path.join(bin_dir, built), "--help"], capture_output=True, text=True)
        if help_run.returncode != 0:
            fail(f"{built} --help: exit {help_run.returncode}")
            continue
        options = options_in_help(help_run.stdout)
        missing = sorted(o for o in options if not re.search(rf"(?<![\w-]){re.escape(o)}(?![\w-])", text))
        if missing:
            fail(f"{page}: does not name {', '.join(missing)} (from {built} --help)")
        print(f"ok {installed}.1: {' '.join(sorted(options))}")
    for other in OTHER_PAGES:
        if check_renders(os.path.join(man_dir, other)) is not None:
            print(f"ok {other}")
    if failures:
        print(f"{len(failures)} failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
