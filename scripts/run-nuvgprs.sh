#!/bin/sh
# The connection manager on the phone simulator, started by scripts/run.sh
# NUVGPRS (which sets up and builds first): run-nuvgprs.sh BUILD [ARGS...].
# See run.sh for what is prepared under NUV_ROOT.
set -eu
build="$1"
shift
program="$build/bin/NUVGPRS"
regtool="$build/bin/regtool"
phonesim="$build/bin/phonesim"
here=$(cd "$(dirname "$0")/.." && pwd)
for tool in "$program" "$regtool" "$phonesim"; do
  if [ ! -x "$tool" ]; then
    echo "run: $tool is missing: the build did not make it." >&2
    exit 1
  fi
done

NUV_ROOT="${NUV_ROOT:-$build/demo-root-nuvgprs}"
export NUV_ROOT
mkdir -p "$NUV_ROOT/run"
# The providers (the dial-up one among them), where the program binds them.
"$here/scripts/install-providers.sh" "$build"
# The help page, as the install ships it.
mkdir -p "$NUV_ROOT/install/help"
cp "$here/connect/app/help/NUVGPRS.html" "$NUV_ROOT/install/help/NUVGPRS.html"
app='HKEY_CURRENT_USER\Software\NUV\NUVGPRS'
install='HKEY_LOCAL_MACHINE\SOFTWARE\NUV\NUVGPRS\Install'
suite='HKEY_LOCAL_MACHINE\SOFTWARE\NUV\Dravinsel\Install'

# The simulated phone, kept on its pty while the program runs: its input
# stays open through a FIFO until we close it at the end.
. "$here/scripts/phonesim-pty.sh"
start_phone_simulator "$phonesim" "$here/testing/phonesim/scenarios/generic.phone"

# The simulated phone has no network behind it, so its dial-up link takes
# neither the machine's default route nor its name servers
# (Platform\Ras "LinkInterface" 0).
"$regtool" import - <<REG
[HKEY_LOCAL_MACHINE\\Software\\NUV\\Platform\\SerialPorts]
"COM9"=sz:"$pty"

[$install]
"LogFileName"=sz:"NUVGPRS.rlg"

[HKEY_LOCAL_MACHINE\\Software\\NUV\\Platform\\Ras]
"LinkInterface"=dword:0

[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96D-E325-11CE-BFC1-08002BE10318}\\0000]
"FriendlyName"=sz:"Mobile 115200"
"DriverDesc"=sz:"Mobile 115200"
"AttachedTo"=sz:"COM9"

[$suite]
"Path"=sz:"$build/bin"
"CommonPath"=sz:"$build/bin"

[$app\\Settings]
"Manufacturer"=sz:"Velmoran"
"Model"=sz:"VX-1"

[$app\\Line]
"Changes"=dword:0
"DevType"=dword:4
"Title"=sz:"Simulated phone (COM9)"
"Functions"=dword:3
"DevName"=sz:"Simulated phone"
"DevPort"=dword:9
"DevDTESpeed"=dword:115200
REG

if ! "$regtool" get "$app\\Profiles" Profile1 >/dev/null 2>&1; then
  # A packet-data profile: kind 0, its name at offset 4, the access point
  # at 2148, the rest zero (4752 bytes, the record's stored form).
  record=$(python3 - <<'PY'
record = bytearray(4752)
record[4:4 + 14] = b"Simulated GPRS"
record[2148:2148 + 8] = b"internet"
print(",".join("%02x" % b for b in record))
PY
)
  "$regtool" import - <<REG
[$app\\Profiles]
"Profile1"=hex:$record

[$app\\Settings]
"IsFirstLaunch"=dword:0
"HidePreview"=dword:1
"DefaultConn"=dword:0
REG
fi

"$program" "$@"
