#!/usr/bin/env bash
# Installs every system package the project needs. Safe to run again: only
# missing packages are installed. Works as root or through sudo.
set -euo pipefail

packages=(
  # toolchain
  build-essential g++ cmake ninja-build pkg-config ccache git
  # storage, core libraries
  libsqlite3-dev nlohmann-json3-dev libfmt-dev uuid-dev libssl-dev libcrypt-dev
  libutf8proc-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # reliability: libFuzzer and the sanitizers (clang 19: libstdc++ 12's
  # std::expected needs it), symbolized reports, the soak and crash drivers
  clang-19 libclang-rt-19-dev llvm python3
  # waiter API load benchmark (bench/waiter_load.sh)
  wrk nginx-light
  # network server core (header-only Beast)
  libboost-dev
  # printing: spooler client + private cupsd for tests, raster fonts
  libcups2-dev cups cups-daemon cups-client libfreetype-dev libfontconfig-dev fonts-liberation2
  # cloud client
  libcurl4-openssl-dev
  # window shell
  libgtk-3-dev libwebkit2gtk-4.1-dev xvfb xauth
  # interface build and browser tests; the reports screen shows emoji
  # (fonts-noto-color-emoji), which stock Debian fonts lack
  nodejs npm chromium fonts-noto-color-emoji
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    # node may come from elsewhere (a newer build on the machine); keep it.
    if { [ "$p" = nodejs ] || [ "$p" = npm ]; } && command -v "${p/nodejs/node}" >/dev/null 2>&1; then
      continue
    fi
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all system packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
