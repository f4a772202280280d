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
# as COM9 with the suite's modem "Mobile 115200" declared on it, the dial-up
# provider, a line record for that port and, once, a packet-data profile
# "Simulated GPRS" (access point "internet"); the simulator ends with the
# program.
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

NUV_ROOT="${NUV_ROOT:-$build/demo-root}"
export NUV_ROOT
mkdir -p "$NUV_ROOT"
# The providers the phone manager and the programs it starts bind (the
# diagnostic wizard's zip library among them).
"$here/scripts/install-providers.sh" "$build"
data="$NUV_ROOT/user/data/NUV/Dravinsel"
common="$NUV_ROOT/common/NUV/Dravinsel"
app='HKEY_CURRENT_USER\Software\NUV\Dravinsel'

if ! "$regtool" get "$app\\Profile_0" Name >/dev/null 2>&1; then
  echo "run: preparing the demonstration profile under $NUV_ROOT"
  mkdir -p "$data" "$common"
  "$regtool" import - <<REG
[$app\\Path]
"Init"=dword:1
"CommonAppData"=sz:"$common"
"AppData"=sz:"$data"

[$app\\Settings]
"NumberProfile"=dword:1
"DefaultProfile"=dword:0
"ManualSelectProfile"=dword:0
"NoDisplayProfileHelp"=dword:1
"ProfileNumber"=dword:1
"OnNewMsg"=dword:3

[$app\\Profile_0]
"Name"=sz:"Demonstration"
"ProfileComment"=sz:"The demonstration phone, prepared by scripts/run.sh"
"PhoneComment"=sz:"Virtual phone"
"SIMComment"=sz:"Virtual SIM card"
"Virtual"=dword:1
"ProfileNumber"=dword:0
"MemSmsSIM"=dword:10
"MemSmsPhone"=dword:20
"MemTelSIM"=dword:50
"MemTelPhone"=dword:100
"DevName"=sz:"Virtual phone"
REG
  # The demonstration phone's own file: its phone books and messages
  # (status;time;number;text, the text escaped as =XX where it must be).
  cat > "$data/VirtualPhone_0.ini" <<'INI'
[PhoneBook_SIM]
Name_1=Anna Berger
Number_1=+4917012345678
Name_2=Bruno Costa
Number_2=+351912345678
Name_3=Claire Dubois
Number_3=+33612345678
Name_4=Voice mail
Number_4=+4917033

[PhoneBook_Phone]
Name_1=David Evans
Number_1=+447700900123
Name_2=Eva Fischer
Number_2=+4915112345678
Name_3=Office
Number_3=+49301234567

[SMS_SIM]
1=1;20261214093000;+4917012345678;Running=20late,=20see=20you=20at=20ten.
2=0;20261215081500;+33612345678;Lunch=20today=3F

[SMS_Phone]
1=1;20261213190000;+447700900123;The=20tickets=20are=20booked.
2=3;20261213191000;+447700900123;Great,=20thanks!
INI
fi

# The ring sound of the voice call window (setting "RingFile" by default).
mkdir -p "$NUV_ROOT/install"
[ -f "$NUV_ROOT/install/ringin.wav" ] || cp "$here/phonemanager/ui/res/ringin.wav" "$NUV_ROOT/install/"

exec "$program" "$@"
