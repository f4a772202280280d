#!/bin/sh
# The phone manager on the demonstration phone, started by scripts/run.sh
# (which sets up and builds first): run-dravinsel.sh BUILD [ARGS...].
#
# Under NUV_ROOT (by default <build>/demo-root, kept between runs) the first
# run prepares a profile whose device is the demonstration phone, holding a
# few contacts and messages, written with the suite's own registry tool and
# the demonstration phone's settings file. ARGS go to the program; with
# RUN_PREPARE_ONLY=1 the profile is prepared and the program not started.
set -eu
build="$1"
shift
here=$(cd "$(dirname "$0")/.." && pwd)
program="$build/bin/Dravinsel"
regtool="$build/bin/regtool"
for tool in "$program" "$regtool"; do
  if [ ! -x "$tool" ]; then
    echo "run: $tool is missing: the build did not make it." >&2
    exit 1
  fi
done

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
# The new-message sound (the "MailBeep" event of the sound scheme by default).
[ -f "$NUV_ROOT/install/newmail.wav" ] || cp "$here/phonemanager/ui/res/newmail.wav" "$NUV_ROOT/install/"

[ "${RUN_PREPARE_ONLY:-0}" = 1 ] && exit 0
exec "$program" "$@"
