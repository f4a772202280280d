#!/bin/sh
# Sets everything up and starts the suite's main program, the phone manager,
# on the demonstration phone; or, given the name NUVGPRS first, the
# connection manager on the phone simulator; or, given kvshx, the media
# explorer (the shell host on the extension) on the phone simulator:
#
#   ./scripts/run.sh                 the phone manager
#   ./scripts/run.sh NUVGPRS [tray]  the connection manager
#   ./scripts/run.sh kvshx           the media explorer (see run-kvshx.sh)
#
# The connection manager's NUV_ROOT (by default <build>/demo-root-nuvgprs)
# gets, at every run, the phone simulator (testing/phonesim) on a pty mapped
# as COM9 with the suite's three modems ("Mobile 115200", "Mobile 57600",
# "Mobile 19200", each with its speed) declared on it, every provider, a line
# record for that port and the phone and SIM as a detection records them;
# once, a packet-data profile "Simulated GPRS" (access point "internet") with
# its dial-up entry, so that the first Connect connects. The simulator ends
# with the program; RUN_PHONE_SCENARIO names another scenario file (such as
# testing/phonesim/scenarios/locked-sim.phone), RUN_PHONE_NETWORK a network
# namespace where the phone's network is, so that its link carries IP there
# (see the README for running it in a namespace of its own); for NUVGPRS,
# RUN_FIRST_START=1 prepares no profile, so that the first start imports
# the SIM's operator profiles from the operator database; RUN_FIRST_START=detect
# records nothing of the phone either, so that the first start looks for it
# (an administrator's, as on a desktop where the program never ran).
#
# Everything the program keeps (registry hives, profiles, the demonstration
# phone's file, the trace log) lives under NUV_ROOT, by default
# <build>/demo-root, kept between runs: the first run prepares there a
# profile whose device is the demonstration phone, holding a few contacts
# and messages, written with the suite's own registry tool and the
# demonstration phone's settings file. Remove that folder to start afresh.
#
# Arguments are handed to the program (/View 2 opens on the received
# messages). With RUN_PREPARE_ONLY=1 the profile is prepared and the
# program is not started.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
args="$*"
name=Dravinsel
if [ "${1:-}" = NUVGPRS ] || [ "${1:-}" = kvshx ]; then
  name=$1
  shift
fi
"$here/scripts/setup.sh"
build="${NUV_BUILD_DIR:-$here/build}"
program="$build/bin/$name"
[ "$name" = kvshx ] && program="$build/bin/explorer"
regtool="$build/bin/regtool"
if [ ! -x "$program" ] || [ ! -x "$regtool" ]; then
  echo "run: $program or $regtool is missing: the build did not make them." >&2
  exit 1
fi

if [ "${RUN_PREPARE_ONLY:-0}" != 1 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] &&
   [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: there is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set), so the" >&2
  echo "     program's window cannot be shown. Run it under a virtual display:" >&2
  echo "       sudo apt-get install xvfb && xvfb-run -a $0 $args" >&2
  echo "     or from a desktop session, or without any window: QT_QPA_PLATFORM=offscreen $0 $args" >&2
  exit 2
fi

if [ "$name" = NUVGPRS ]; then
  exec "$here/scripts/run-nuvgprs.sh" "$build" "$@"
fi
if [ "$name" = kvshx ]; then
  exec "$here/scripts/run-kvshx.sh" "$build" "$@"
fi

exec "$here/scripts/run-dravinsel.sh" "$build" "$@"
