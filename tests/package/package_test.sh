#!/usr/bin/env bash
# The Debian package from the build tree: what it holds, and, as root, that
# it installs, runs from the installed place and removes cleanly.
# Without root only the contents are checked (dpkg-deb).
#
# Usage: package_test.sh BUILD_DIR
# Runs alone (ctest RUN_SERIAL): an installed /usr/bin/picload or seqcmd is
# on every other test's PATH while it is there.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$work"/*.deb)
package=$(dpkg-deb -f "$deb" Package)
version=$(dpkg-deb -f "$deb" Version)
echo "package $package $version: $deb"

programs=(listseq dupeseq nameseq bumpseq dummyseq unpadseq padseq wipeseq playseq picload seqcmd targplus)
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$work/contents"
expected=()
for p in "${programs[@]}"; do
  expected+=("/usr/bin/$p" "/usr/share/man/man1/$p.1.gz" "/usr/share/bash-completion/completions/$p")
done
expected+=(/usr/share/man/man7/frame-names.7.gz "/usr/share/doc/$package/README.md" "/usr/share/doc/$package/LICENSE"
  "/usr/share/doc/$package/copyright" "/usr/share/doc/$package/changelog.gz"
  "/usr/share/lintian/overrides/$package")
# Every picture the README shows, where its link leads from the README.
while read -r picture; do
  expected+=("/usr/share/doc/$package/$picture")
done < <(grep -oE '\]\([^()[:space:]]+\.png\)' "$(dirname "$0")/../../README.md" | sed 's/^](//; s/)$//')
for path in "${expected[@]}"; do
  grep -qxF "$path" "$work/contents" || fail "the package lacks $path"
done
# "dummy" is too common a command name to take.
grep -qxF /usr/bin/dummy "$work/contents" && fail "the package installs /usr/bin/dummy"
# Nothing but programs in bin, and nothing outside /usr.
grep -v -e '^/usr/$' -e '^/usr/bin/' -e '^/usr/share/' "$work/contents" | grep -v '^/$' &&
  fail "files outside /usr/bin and /usr/share"

# The monitor serves plain HTTP on loopback: no TLS library linked in by
# the board itself, and none among the package's direct dependencies.
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
grep -qE 'libssl|libgnutls|libcpp-httplib' <<<"$depends" && fail "the package depends on a TLS library: $depends"

# Debian's own checks: no error (warnings are shown, and the two static
# programs are declared in the package's overrides).
if lintian --fail-on error --allow-root "$deb" >"$work/lintian.log" 2>&1; then
  sed 's/^/lintian: /' "$work/lintian.log"
else
  cat "$work/lintian.log"
  fail "lintian reports errors"
fi
maintainer=$(dpkg-deb -f "$deb" Maintainer)
echo "maintainer: $maintainer"
grep -qiE 'localhost|@[^>]*\.local>' <<<"$maintainer" && fail "maintainer on the local host: $maintainer"

dpkg-deb -x "$deb" "$work/root"
doc=$work/root/usr/share/doc/$package
# The changelog's newest entry is this version.
head -n 1 < <(gzip -dc "$doc/changelog.gz") | grep -qF "$package ($version)" ||
  fail "changelog.gz does not begin with $package ($version): $(gzip -dc "$doc/changelog.gz" | head -n 1)"
# The copyright file's licence is LICENSE word for word, from the line
# after its copyright line on.
sed -n '/^License: Expat$/,/^$/p' "$doc/copyright" | tail -n +2 | sed 's/^ //; s/^\.$//' >"$work/licence.copyright"
sed -n '/^Copyright (c) /,$p' "$(dirname "$0")/../../LICENSE" | tail -n +2 | sed '/./,$!d' >"$work/licence.source"
cmp -s "$work/licence.copyright" "$work/licence.source" ||
  fail "the copyright file's licence differs from LICENSE: $(diff "$work/licence.source" "$work/licence.copyright" | head -n 5)"

# Programs stripped: no symbol table, no debug sections.
for p in "${programs[@]}"; do
  file=$work/root/usr/bin/$p
  [ -x "$file" ] || { fail "$p is not executable"; continue; }
  if readelf -S "$file" | grep -qE '\.symtab|\.debug_'; then fail "$p is not stripped"; fi
  if readelf -d "$file" | grep -E 'NEEDED' | grep -qE 'libssl|libcrypto|libgnutls'; then
    fail "$p links a TLS library: $(readelf -d "$file" | grep NEEDED | tr -s ' ' | tr '\n' ' ')"
  fi
done

if [ "$(id -u)" -ne 0 ]; then
  echo "not root: contents checked, install and removal left out"
  [ "$failures" -eq 0 ] || exit 1
  exit 0
fi

# Never replace or remove what the machine already has: an installed
# package of this name, or any of its files put there otherwise.
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "installed"; then
  echo "SKIP: $package is installed on this machine; not touching it"
  exit 77
fi
while read -r path; do
  if [ -f "$path" ] || [ -L "$path" ]; then
    echo "SKIP: $path exists on this machine; not touching it"
    exit 77
  fi
done < <(grep -v '/$' "$work/contents")

dpkg -i "$deb" >"$work/dpkg-i.log" 2>&1 || { cat "$work/dpkg-i.log"; fail "dpkg -i"; }
remove() { dpkg -r "$package" >"$work/dpkg-r.log" 2>&1; }
trap 'remove || true; rm -rf "$work"' EXIT

# From the installed place, with nothing of the build tree on PATH.
out=$(env -i PATH=/usr/bin:/bin /usr/bin/listseq --version) || fail "listseq --version exit $?"
[ "$(head -n 1 <<<"$out")" = "listseq $version" ] || fail "listseq --version said '$out'"
out=$(env -i PATH=/usr/bin:/bin /usr/bin/dummyseq --version) || fail "dummyseq --version exit $?"
[ "$(head -n 1 <<<"$out")" = "dummyseq $version" ] || fail "dummyseq --version said '$out'"
out=$(env -i PATH=/usr/bin:/bin /usr/bin/targplus --help) || fail "targplus --help exit $?"
[[ "$out" == "Usage: targplus "* ]] || fail "targplus --help began '$(head -n 1 <<<"$out")'"
# The installed pages are found by name.
[ "$(man -w listseq 2>/dev/null)" = /usr/share/man/man1/listseq.1.gz ] || fail "man -w listseq: $(man -w listseq 2>&1)"
# A tool finds its interpreter beside itself: a piped run through
# /usr/bin/seqcmd copies a frame.
mkdir "$work/frames"
printf 'frame one' >"$work/frames/ABCD0001.TGA"
(cd "$work/frames" && printf 'ABCD\nWXYZ\n1\n1\n' | env -i PATH=/usr/bin:/bin /usr/bin/dupeseq >/dev/null) ||
  fail "installed dupeseq exit $?"
[ "$(cat "$work/frames/WXYZ0001.TGA" 2>/dev/null)" = "frame one" ] || fail "installed dupeseq did not copy"

remove || { cat "$work/dpkg-r.log"; fail "dpkg -r"; }
trap 'rm -rf "$work"' EXIT
dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" && fail "$package still installed"
while read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then fail "$path left behind"; fi
done < <(grep -v '/$' "$work/contents")
for dir in "/usr/share/doc/$package"; do [ -e "$dir" ] && fail "$dir left behind"; done

if [ "$failures" -ne 0 ]; then echo "$failures failed"; exit 1; fi
echo "package installed, ran and removed cleanly"
