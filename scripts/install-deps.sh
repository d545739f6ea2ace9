#!/usr/bin/env bash
# Installs the Debian packages a step needs, when they are missing.
# Usage: scripts/install-deps.sh build|test|demo|bench
#   build  exactly what `cmake -S . -B build && cmake --build build` needs
#   test   the test libraries and the programs the tests compare against
#   demo   what scripts/demo.sh uses besides the build
# As root the missing packages are installed with apt-get; otherwise the
# script names them and fails. While another apt-get or dpkg holds the
# package manager's lock (a second set-up started beside this one, an
# automatic update), it waits for it, up to 15 minutes.
set -euo pipefail

build_packages=(cmake g++ make pkg-config scdoc libmicrohttpd-dev libspng-dev libdeflate-dev libisal-dev)
test_packages=(libcpp-httplib-dev libgtest-dev libvterm-dev imagemagick python3 python3-pil ffmpeg chromium nodejs npm man-db groff-base dpkg-dev lintian bash-completion curl git)
demo_packages=(curl)
bench_packages=(libbenchmark-dev libstb-dev hyperfine ffmpeg imagemagick gnuplot-nox time strace python3-pil mmv rename musl-tools)

wanted=("${build_packages[@]}")
for step in "$@"; do
  case "$step" in
    build) ;;
    test) wanted+=("${test_packages[@]}") ;;
    demo) wanted+=("${demo_packages[@]}") ;;
    bench) wanted+=("${bench_packages[@]}") ;;
    *) echo "install-deps: unknown step '$step'" >&2; exit 2 ;;
  esac
done

missing=()
for package in "${wanted[@]}"; do
  # node and npm often come from another source than Debian's packages.
  case "$package" in
    nodejs) command -v node >/dev/null && continue ;;
    npm) command -v npm >/dev/null && continue ;;
  esac
  # Installed, also while its triggers wait to run (another install is busy).
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -qE "install ok (installed|triggers-pending|triggers-awaited)"; then
    missing+=("$package")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi

# apt_get ARGS...: apt-get, again every few seconds while another process
# holds one of its locks (the lists, the archives or dpkg's); its output is
# shown only when it fails for another reason.
lock_wait=900
apt_get() {
  local out waited=0
  while :; do
    # In the C locale, so that the lock message reads as matched below.
    if out=$(LC_ALL=C apt-get -o DPkg::Lock::Timeout=60 "$@" 2>&1); then return 0; fi
    if grep -qE 'Could not get lock|Unable to lock|Unable to acquire the dpkg frontend lock' <<<"$out" &&
       [ "$waited" -lt "$lock_wait" ]; then
      [ "$waited" -gt 0 ] || echo "install-deps: waiting for the package manager (another apt-get or dpkg is running)"
      sleep 3
      waited=$((waited + 3))
      continue
    fi
    printf '%s\n' "$out" >&2
    return 1
  done
}

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
