"""A NetworkManager for the wireless tests: python-dbusmock's own
NetworkManager template with one Wi-Fi device "wlan0" and three access
points, "HomeNet" (open), "Office" (WEP) and "Campus" (WPA2), and the
in-memory AddAndActivateConnection2 and the device's Disconnect answering
as NetworkManager does: the
device is activated when the network's security is met (Office's key is the
five bytes "12345"), and fails with "no secrets" when it is not.

    python3 -m dbusmock --system --template nm_wifi_template.py
"""
import dbus

from dbusmock.templates import networkmanager as nm
from dbusmock.templates.networkmanager import *  # noqa: F401,F403 (the template's names)

BUS_NAME = nm.BUS_NAME
MAIN_OBJ = nm.MAIN_OBJ
MAIN_IFACE = nm.MANAGER_IFACE
IS_OBJECT_MANAGER = nm.IS_OBJECT_MANAGER
SYSTEM_BUS = True

DEVICE = '/org/freedesktop/NetworkManager/Devices/wlan0'
OFFICE_KEY_HEX = '3132333435'
STATE_ACTIVATED = 100
STATE_DISCONNECTED = 30
STATE_FAILED = 120
REASON_NO_SECRETS = 7
# The joins asked, for the test to read: "ssid persist key-mgmt key-ok".
JOINS = []


def join(self, conf, dev, ap, options):
    ssid = bytes(conf['802-11-wireless']['ssid']).decode()
    security = conf.get('802-11-wireless-security', {})
    ap_props = nm.dbusmock.get_object(ap).GetAll(nm.ACCESS_POINT_IFACE)
    wants_wep = (ap_props['Flags'] & 1) != 0 and ap_props['RsnFlags'] == 0 and ap_props['WpaFlags'] == 0
    key_ok = not wants_wep or (security.get('key-mgmt') == 'none' and
                               security.get('wep-key%d' % security.get('wep-tx-keyidx', 0)) == OFFICE_KEY_HEX)
    JOINS.append('%s %s %s %s' % (ssid, options.get('persist', '-'), security.get('key-mgmt', '-'), key_ok))
    device = nm.dbusmock.get_object(dev)
    if not key_ok:
        device.Set(nm.DEVICE_IFACE, 'State', dbus.UInt32(STATE_FAILED))
        device.Set(nm.DEVICE_IFACE, 'StateReason', (dbus.UInt32(STATE_FAILED), dbus.UInt32(REASON_NO_SECRETS)))
        return (dbus.ObjectPath('/'), dbus.ObjectPath('/'), dbus.Dictionary({}, signature='sv'))
    connection, active = nm.add_and_activate_connection(self, conf, dev, ap)
    nm.SetDeviceActive(self, dev, active)
    return (connection, active, dbus.Dictionary({}, signature='sv'))


def disconnect(_self, dev):
    device = nm.dbusmock.get_object(dev)
    if device.Get(nm.DEVICE_IFACE, 'State') != STATE_ACTIVATED:
        raise dbus.exceptions.DBusException('This device is not active',
                                            name='org.freedesktop.NetworkManager.Device.NotActive')
    nm.SetDeviceDisconnected(_self, dev)


def joins(_self):
    return dbus.Array(JOINS, signature='s')


def load(mock, parameters):
    nm.load(mock, parameters)
    manager = nm.dbusmock.get_object(nm.MANAGER_OBJ)
    manager.join = join
    manager.joins = joins
    manager.AddMethod(nm.MANAGER_IFACE, 'AddAndActivateConnection2', 'a{sa{sv}}ooa{sv}', 'ooa{sv}',
                      'ret = self.join(self, args[0], args[1], args[2], args[3])')
    manager.AddMethod(nm.MANAGER_IFACE, 'TestJoins', '', 'as', 'ret = self.joins(self)')
    device = mock.AddWiFiDevice('wlan0', 'wlan0', dbus.UInt32(STATE_DISCONNECTED))
    device_obj = nm.dbusmock.get_object(device)
    device_obj.Set(nm.DEVICE_IFACE, 'Driver', 'iwlwifi')
    device_obj.disconnect = disconnect
    device_obj.AddMethod(nm.DEVICE_IFACE, 'Disconnect', '', '', 'self.disconnect(self, self.__dbus_object_path__)')
    device_obj.AddProperties('org.freedesktop.NetworkManager.Device.Statistics',
                             {'RefreshRateMs': dbus.UInt32(1000), 'RxBytes': dbus.UInt64(5000000123),
                              'TxBytes': dbus.UInt64(45678)})
    # ssid, BSSID, mode (2 infrastructure), MHz, kbit/s, strength, security flags
    for name, bssid, mhz, strength, privacy, wpa, rsn in (
            ('HomeNet', '00:11:22:33:44:55', 2437, 82, False, 0, 0),
            ('Office', '00:0F:B5:01:02:03', 2412, 60, True, 0, 0),
            ('Campus', '02:AA:BB:CC:DD:EE', 5180, 40, True, 0, 0x188)):
        ap = mock.AddAccessPoint(device, name, name, bssid, dbus.UInt32(2), dbus.UInt32(mhz), dbus.UInt32(54000),
                                 dbus.Byte(strength), dbus.UInt32(rsn))
        ap_obj = nm.dbusmock.get_object(ap)
        ap_obj.Set(nm.ACCESS_POINT_IFACE, 'Flags', dbus.UInt32(1 if privacy else 0))
        ap_obj.Set(nm.ACCESS_POINT_IFACE, 'WpaFlags', dbus.UInt32(wpa))
        ap_obj.Set(nm.ACCESS_POINT_IFACE, 'RsnFlags', dbus.UInt32(rsn))
