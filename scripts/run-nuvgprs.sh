#!/bin/sh
# The connection manager on the phone simulator, started by scripts/run.sh
# NUVGPRS (which sets up and builds first): run-nuvgprs.sh BUILD [ARGS...].
# See run.sh for what is prepared under NUV_ROOT.
set -eu
# The install names its folders in full, so the build folder is taken as one.
build=$(cd "$1" && pwd)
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
# The network tool the wireless road sets a profile's static address with,
# where the install has it beside the program.
if [ -x "$build/bin/netsh" ]; then
  mkdir -p "$NUV_ROOT/install/bin"
  ln -sf "$build/bin/netsh" "$NUV_ROOT/install/bin/netsh"
fi
app='HKEY_CURRENT_USER\Software\NUV\NUVGPRS'
install='HKEY_LOCAL_MACHINE\SOFTWARE\NUV\NUVGPRS\Install'
suite='HKEY_LOCAL_MACHINE\SOFTWARE\NUV\Dravinsel\Install'

# The simulated phone, kept on its pty while the program runs: its input
# stays open through a FIFO until we close it at the end.
. "$here/scripts/phonesim-pty.sh"
scenario="${RUN_PHONE_SCENARIO:-$here/testing/phonesim/scenarios/generic.phone}"
# RUN_PHONE_NETWORK names a network namespace (its file: /run/netns/NAME)
# where the phone's network side is: its calls then carry real IP there, and
# the dial-up link gets its interface, the default route and the network's
# name servers, given back at hang-up. Run the program itself in a network
# namespace of its own, or the link takes the machine's route while it is up.
if [ -n "${RUN_PHONE_NETWORK:-}" ]; then
  link_interface=1
  start_phone_simulator "$phonesim" --network "$RUN_PHONE_NETWORK" "$scenario"
else
  link_interface=0
  start_phone_simulator "$phonesim" "$scenario"
fi
# The phone and its SIM as a detection records them (the scenario's values,
# else the simulator's own), so that the first dial does not take the phone
# for another one or its SIM for a new card.
scenario_value() {
  value=$(sed -n "s/^$1 *= *//p" "$scenario" | head -n 1)
  echo "${value:-$2}"
}
manufacturer=$(scenario_value manufacturer Velmoran)
model=$(scenario_value model VX-1)
imsi=$(scenario_value imsi 262019876543210)

# The suite's three modems on the phone's port, as its driver (NUV000.inf)
# declares them, each with its speed: the dial may move the phone to any of
# them (the model's packet-data speed), and dials at the speed of the modem
# named after it.
modems=""
number=0
for speed in 115200 57600 19200; do
  dcb=$(python3 -c "import struct,sys; s=int(sys.argv[1]); print(','.join('%02x' % b for b in struct.pack('<III', 0x1c, s, 0x2015) + bytes([0, 0, 0x0a, 0, 0x0a, 0, 8, 0, 0, 0x11, 0x13, 0, 0, 0, 0, 0])))" "$speed")
  modems="$modems
[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96D-E325-11CE-BFC1-08002BE10318}\\000$number]
\"FriendlyName\"=sz:\"Mobile $speed\"
\"DriverDesc\"=sz:\"Mobile $speed\"
\"AttachedTo\"=sz:\"COM9\"
\"DCB\"=hex:$dcb
\"MaximumPortSpeed\"=dword:$speed

[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96D-E325-11CE-BFC1-08002BE10318}\\000$number\\Init]
\"1\"=sz:\"AT\"
\"2\"=sz:\"ATE0V1\"

[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96D-E325-11CE-BFC1-08002BE10318}\\000$number\\Settings]
\"Prefix\"=sz:\"AT\"
\"DialPrefix\"=sz:\"D\"
"
  number=$((number + 1))
done

# Without a network behind the simulated phone its dial-up link takes
# neither the machine's default route nor its name servers
# (Platform\Ras "LinkInterface" 0).
"$regtool" import - <<REG
[HKEY_LOCAL_MACHINE\\Software\\NUV\\Platform\\SerialPorts]
"COM9"=sz:"$pty"

[$install]
"LogFileName"=sz:"NUVGPRS.rlg"

[HKEY_LOCAL_MACHINE\\Software\\NUV\\Platform\\Ras]
"LinkInterface"=dword:$link_interface

$modems
[$suite]
"Path"=sz:"$build/bin"
"CommonPath"=sz:"$build/bin"

REG

# RUN_FIRST_START=detect: nothing recorded of the phone, as on a desktop
# where the program never ran: its first start looks for the phone itself.
if [ "${RUN_FIRST_START:-0}" != detect ]; then
  "$regtool" import - <<REG
[$app\\Settings]
"Manufacturer"=sz:"$manufacturer"
"Model"=sz:"$model"
"IMSI"=sz:"$imsi"

[$app\\Line]
"Changes"=dword:0
"DevType"=dword:4
"Title"=sz:"Simulated phone (COM9)"
"Functions"=dword:3
"DevName"=sz:"Simulated phone"
"DevPort"=dword:9
"DevDTESpeed"=dword:115200
REG
fi

# RUN_FIRST_START=1: no prepared profile, as for a user's very first start
# (the operator's profiles then come from the operator database).
if [ "${RUN_FIRST_START:-0}" != 0 ]; then
  "$regtool" import - <<REG
[$app\\Settings]
"HidePreview"=dword:1
REG
elif ! "$regtool" get "$app\\Profiles" Profile1 >/dev/null 2>&1; then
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

# The profile's dial-up entry, as the program makes it when it creates the
# profile (the record of the platform's phone book, in its largest form):
# the packet-data number, the suite's modem, PPP over IP. Made once; the
# program itself keeps it up to date before each dial.
entry='HKEY_CURRENT_USER\Software\NUV\Platform\PhoneBook\Simulated GPRS'
if ! "$regtool" get "$entry" Entry >/dev/null 2>&1; then
  bytes=$(python3 - <<'PY'
import ctypes

class Address(ctypes.Structure):
    _fields_ = [("a", ctypes.c_uint8), ("b", ctypes.c_uint8), ("c", ctypes.c_uint8), ("d", ctypes.c_uint8)]

class Entry(ctypes.Structure):
    _fields_ = [("dwSize", ctypes.c_uint32), ("dwfOptions", ctypes.c_uint32), ("dwCountryID", ctypes.c_uint32),
                ("dwCountryCode", ctypes.c_uint32), ("szAreaCode", ctypes.c_char * 11),
                ("szLocalPhoneNumber", ctypes.c_char * 129), ("dwAlternateOffset", ctypes.c_uint32),
                ("ipaddr", Address), ("ipaddrDns", Address), ("ipaddrDnsAlt", Address), ("ipaddrWins", Address),
                ("ipaddrWinsAlt", Address), ("dwFrameSize", ctypes.c_uint32), ("dwfNetProtocols", ctypes.c_uint32),
                ("dwFramingProtocol", ctypes.c_uint32), ("szScript", ctypes.c_char * 260),
                ("szAutodialDll", ctypes.c_char * 260), ("szAutodialFunc", ctypes.c_char * 260),
                ("szDeviceType", ctypes.c_char * 17), ("szDeviceName", ctypes.c_char * 129),
                ("szX25PadType", ctypes.c_char * 33), ("szX25Address", ctypes.c_char * 201),
                ("szX25Facilities", ctypes.c_char * 201), ("szX25UserData", ctypes.c_char * 201),
                ("dwChannels", ctypes.c_uint32), ("dwReserved1", ctypes.c_uint32), ("dwReserved2", ctypes.c_uint32),
                ("later", ctypes.c_uint8 * (2088 - 1768)), ("dwfOptions2", ctypes.c_uint32),
                ("dwfOptions3", ctypes.c_uint32), ("reservedXp", ctypes.c_uint8 * (2884 - 2088 - 8))]

assert ctypes.sizeof(Entry) == 2884 and Entry.dwfOptions2.offset == 2088
e = Entry()
e.dwSize = 2884
e.dwfOptions = 0x10 | 0x100          # remote default gateway, modem lights
e.dwfOptions2 = 0x4 | 0x20 | 0x80    # no multilink, Internet, global device settings
e.dwfNetProtocols = 4                # IP
e.dwFramingProtocol = 1              # PPP
e.szLocalPhoneNumber = b"*99***1#"
e.szDeviceType = b"modem"
e.szDeviceName = b"Mobile 115200"
print(",".join("%02x" % b for b in bytes(e)))
PY
)
  "$regtool" import - <<REG
[$entry]
"Entry"=hex:$bytes
REG
fi

"$program" "$@"
