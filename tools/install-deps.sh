#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need; only what is missing.
# --package adds what building the Debian package needs, --tests what the tests and the package's
# check need. Run as the user: apt-get is asked through sudo unless already root.
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libimgui-dev libglfw3-dev libgl-dev libfreetype-dev libstb-dev libjpeg62-turbo-dev libspng-dev fonts-wqy-microhei
  nlohmann-json3-dev libssl-dev libsqlite3-dev libtinyxml2-dev zlib1g-dev libminizip-dev
  libxml2-dev librsvg2-dev libcairo2-dev libmosquitto-dev
)
# What the programs read or start by path, as the package depends on it.
mapfile -t runtime < <(grep '^[a-z0-9]' "$(dirname "$0")/runtime-packages.txt")
packages+=("${runtime[@]}")
# cpack's DEB generator finds the linked libraries' packages with dpkg-shlibdeps and file.
package_tools=(dpkg-dev file)
if [ "${1:-}" = "--fuzz" ]; then
  # Only the fuzz build uses clang; its libFuzzer runtime is a package of its own.
  packages+=(clang libclang-rt-14-dev)
elif [ "${1:-}" = "--tests" ]; then
  packages+=(xvfb xauth xdotool x11-utils openbox wmctrl imagemagick socat python3 python3-pymodbus python3-serial-asyncio libmodbus-dev mbpoll util-linux sqlite3 unzip
             mosquitto openssl
             clang-format "${package_tools[@]}" lintian desktop-file-utils shared-mime-info)
  # The npm test peers; node-snap7 compiles its native part against the installed Node headers.
  # A Node installed from elsewhere already brings npm and its headers.
  command -v npm >/dev/null || packages+=(nodejs npm libnode-dev)
elif [ "${1:-}" = "--package" ]; then
  packages+=("${package_tools[@]}")
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  # Only the installing needs root: the builds, the tests and the programs run as the user.
  as_root=(env DEBIAN_FRONTEND=noninteractive)
  [ "$(id -u)" = 0 ] || as_root=(sudo "${as_root[@]}")
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
