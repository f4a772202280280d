#!/bin/sh
# Installs every Debian package the build and the tests need, then configures
# and builds the suite into build/. Safe to run again: packages already there
# are not asked for, and apt-get update runs at most once.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)

packages="build-essential cmake ninja-build ccache pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 libpng-dev zlib1g-dev libjpeg-dev libgif-dev libtiff-dev
  clang-14 libclang-rt-14-dev lld
  qt6-base-dev qt6-translations-l10n fonts-dejavu-core xvfb xauth xclip xdotool x11-utils openbox
  python3 python3-gammu gammu libvformat-dev
  ffmpeg sox python3-pil python3-numpy pngcheck libjpeg-turbo-progs python3-mido libtiff-tools alsa-utils libasound2-dev crudini desktop-file-utils xdg-utils
  libavformat-dev libavcodec-dev libswresample-dev libswscale-dev libavutil-dev libopencore-amrnb-dev libvo-amrwbenc-dev
  libxml2-dev libxml2-utils locales socat poppler-utils libzip-dev unzip iproute2 util-linux nettle-dev
  dnsmasq-base isc-dhcp-client libsystemd-dev dbus-daemon python3-dbusmock python3-dbus python3-gi tshark libcap2-bin libxdamage-dev
  libsecret-1-dev gnome-keyring mobile-broadband-provider-info"

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -n "$missing" ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || { echo "setup: need root (or sudo) to install:$missing" >&2; exit 1; }
    sudo=sudo
  fi
  echo "setup: installing$missing"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  # shellcheck disable=SC2086
  $sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

build="${NUV_BUILD_DIR:-$here/build}"
jobs=$(nproc 2>/dev/null || echo 2)
start=$(date +%s)
if [ ! -f "$build/build.ninja" ]; then
  # Optimised without debug information: it is a sixth of the compile time
  # and most of what the linker reads, and neither the programs nor the
  # tests' reports use it (NUV_CMAKE_ARGS can bring -g back).
  # Compiled by clang 14: measured on this suite, it takes about a fifth
  # less processor time than GCC 12 for the optimised libraries and half for
  # the unoptimised test programs, and its header images load lazily
  # (NUV_PRECOMPILED_HEADERS), which cut another third.
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" \
    -DNUV_UNITY_TESTS=ON -DNUV_UNITY_LIBRARIES=ON -DNUV_PRECOMPILED_HEADERS=ON ${NUV_CMAKE_ARGS:-}
fi
cmake --build "$build" -j "$jobs"
echo "setup: build took $(( $(date +%s) - start )) s"

# The dial-up link's helper gets the one capability it needs (CAP_NET_ADMIN,
# as a file capability), so that a user who is not root can dial. Every
# build that links it again takes it away: run this script again after.
# With it the helper takes the machine's default route and name servers, so
# only the members of the dial-out group dip may run it (as pppd on Debian):
# group and mode first, since a change of owner drops a file capability.
helper="$build/bin/nuvlinkhelper"
if [ -x "$helper" ]; then
  as_root=""
  [ "$(id -u)" -eq 0 ] || as_root=sudo
  if $as_root chown "$(stat -c %u "$helper"):dip" "$helper" && $as_root chmod 0750 "$helper" &&
    $as_root setcap cap_net_admin+ep "$helper"; then
    echo "setup: $helper may configure the dial-up link's interface (CAP_NET_ADMIN), for the group dip"
    if [ "$(id -u)" -ne 0 ] && ! id -nG | tr ' ' '\n' | grep -qx dip; then
      echo "setup: to dial, join the group dip (sudo adduser $(id -un) dip) and log in again" >&2
    fi
  else
    echo "setup: $helper could not be given CAP_NET_ADMIN: only root can dial" >&2
  fi
fi
