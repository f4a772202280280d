#!/bin/sh
# The connection manager on its wireless road, as a user meets it, without
# touching this machine's network: run-nuvgprs-wifi.sh BUILD [ARGS...].
#
# Everything runs in namespaces of its own (unshare: network, mount, PIDs;
# a user namespace too when not root): a veth pair whose end "wlan0" is the
# adapter, dnsmasq answering DHCP on the other end (10.20.0.0/24), the test
# suite's NetworkManager (python3-dbusmock with
# testing/networkmanager/wifi_template.py: HomeNet open, Office WEP with the
# key "12345", Campus WPA2) on a private system bus, and the program itself
# with its wireless option on, through scripts/run-nuvgprs.sh.
#
# A veth has no "wireless" entry in /sys, which every real Wi-Fi adapter
# has: the namespace's /sys is the kernel's own with that one entry added
# for wlan0. The mock's device takes the veth's hardware address (the
# template's own is a multicast address no kernel interface may have).
#
# While it runs, NetworkManager's side is driven with busctl on the bus
# printed at the start, e.g. dropping the link:
#   DBUS_SYSTEM_BUS_ADDRESS=<bus> busctl --system call \
#     org.freedesktop.NetworkManager /org/freedesktop/NetworkManager \
#     org.freedesktop.DBus.Mock SetDeviceDisconnected s \
#     /org/freedesktop/NetworkManager/Devices/wlan0
# and the namespace is entered with nsenter -t <pid printed> -n -m -p.
set -eu
build=$(cd "$1" && pwd)
shift
here=$(cd "$(dirname "$0")/.." && pwd)
for tool in /usr/sbin/dnsmasq /usr/bin/dbus-daemon /usr/bin/busctl; do
  if [ ! -x "$tool" ]; then
    echo "run: $tool is missing (scripts/setup.sh installs it)." >&2
    exit 1
  fi
done
if ! /usr/bin/python3 -c "import dbusmock" 2>/dev/null; then
  echo "run: python3-dbusmock is missing (scripts/setup.sh installs it)." >&2
  exit 1
fi

if [ "${RUN_WIFI_INSIDE:-0}" != 1 ]; then
  work=$(mktemp -d /tmp/nuvgprs-wifi.XXXXXX)
  user=""
  [ "$(id -u)" -eq 0 ] || user="-r"
  echo "run: wireless namespace in $work (its bus: unix:path=$work/bus)"
  RUN_WIFI_INSIDE=1 RUN_WIFI_WORK="$work" NUV_ROOT="${NUV_ROOT:-$work/root}" \
    exec unshare $user -n -m -p -f --mount-proc --propagation private "$0" "$build" "$@"
fi

work=$RUN_WIFI_WORK
echo "run: the namespace's first process is $$ here; outside, find it with: pgrep -P <unshare's pid>"
# The network: the adapter, its DHCP server.
ip link set lo up
ip link add wlan0 type veth peer name wpeer
ip link set wlan0 address 02:22:33:44:55:66
ip link set wpeer up
ip link set wlan0 up
ip addr add 10.20.0.1/24 dev wpeer
mount -t tmpfs tmpfs /run
mkdir -p /var/lib/dhcp
mount -t tmpfs tmpfs /var/lib/dhcp
# The resolver file the lease rewrites, and dhclient's wait, private.
cp /etc/resolv.conf "$work/resolv.conf"
mount --bind "$work/resolv.conf" /etc/resolv.conf
printf 'timeout 20;\nretry 60;\n' >"$work/dhclient.conf"
[ ! -e /etc/dhcp/dhclient.conf ] || mount --bind "$work/dhclient.conf" /etc/dhcp/dhclient.conf

# /sys: the kernel's, with wlan0 marked wireless.
mkdir -p /run/realsys /run/sys
mount -t sysfs sysfs /run/realsys
for entry in /run/realsys/*; do
  [ "$entry" = /run/realsys/class ] || ln -s "$entry" "/run/sys/${entry##*/}"
done
mkdir -p /run/sys/class/net
for entry in /run/realsys/class/*; do
  [ "$entry" = /run/realsys/class/net ] || ln -s "$entry" "/run/sys/class/${entry##*/}"
done
for entry in /run/realsys/class/net/*; do
  name=${entry##*/}
  target=$(readlink -f "$entry")
  if [ "$name" = wlan0 ]; then
    mkdir -p /run/sys/class/net/wlan0/wireless
    for file in "$target"/*; do ln -s "$file" "/run/sys/class/net/wlan0/${file##*/}"; done
  else
    ln -s "$target" "/run/sys/class/net/$name"
  fi
done
mount --bind /run/sys /sys

/usr/sbin/dnsmasq --keep-in-foreground --conf-file=/dev/null --port=0 --interface=wpeer --bind-interfaces \
  --dhcp-range=10.20.0.100,10.20.0.150,255.255.255.0,1h --dhcp-option=3,10.20.0.1 --dhcp-option=6,10.20.0.1 \
  --dhcp-leasefile=/run/dnsmasq.leases --pid-file= >"$work/dnsmasq.log" 2>&1 &
server=$!
/usr/bin/dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/bus" >"$work/bus.log" 2>&1 &
bus=$!
trap 'kill $mock $bus $server 2>/dev/null' EXIT
for _ in 1 2 3 4 5 6 7 8 9 10; do [ -S "$work/bus" ] && break; sleep 0.2; done
DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/bus"
export DBUS_SYSTEM_BUS_ADDRESS
/usr/bin/python3 -m dbusmock --system --template "$here/testing/networkmanager/wifi_template.py" >"$work/mock.log" 2>&1 &
mock=$!
device=/org/freedesktop/NetworkManager/Devices/wlan0
for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
  busctl --system get-property org.freedesktop.NetworkManager $device org.freedesktop.NetworkManager.Device State \
    >/dev/null 2>&1 && break
  sleep 0.25
done
for property in HwAddress PermHwAddress; do
  busctl --system call org.freedesktop.NetworkManager /org/freedesktop/NetworkManager org.freedesktop.DBus.Mock \
    SetProperty sssv $device org.freedesktop.NetworkManager.Device.Wireless $property s 02:22:33:44:55:66
done

# The program, with the suite's wireless option as its installer sets it.
mkdir -p "$NUV_ROOT"
"$build/bin/regtool" import - <<'REG'
[HKEY_LOCAL_MACHINE\SOFTWARE\NUV\Dravinsel\Install]
"WiFiOption"=dword:1
REG
"$here/scripts/run-nuvgprs.sh" "$build" "$@"
