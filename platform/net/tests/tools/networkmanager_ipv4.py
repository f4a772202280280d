"""A NetworkManager that holds a wired interface "v0" for the network tool's
tests: python-dbusmock's own NetworkManager template, with one connection
active on the device, a static IPv4 configuration (10.9.0.30/24, gateway
10.9.0.1, name server 10.9.0.53), and what the template lacks served as
NetworkManager serves it:

- the connection's GetSettings, Update and UpdateUnsaved, an update
  replacing the whole settings (NetworkManager keeps the secrets of a
  connection when an update brings none) and refusing a "manual" method
  without an address, as NetworkManager's own check does;
- ActivateConnection: the device's active connection goes, a new one is
  "activating", and a moment later "activated" with the addresses of its
  settings, or, on the method "auto", with a lease when the test said a
  DHCP server answers (TestDhcpServer), else it fails and goes, as
  NetworkManager's activation does when its DHCP client times out;
- an update refused as NetworkManager refuses a user its policy does not
  allow to change the connection, once the test asks so (TestRefuse).

What the test reads: TestIpv4, the connection's IPv4 settings in one line
("manual 10.9.0.30/24 gw 10.9.0.1 dns 10.9.0.53 unsaved" or "auto saved"),
and TestCalls, the calls that changed something ("UpdateUnsaved",
"Update", "ActivateConnection").

    python3 -m dbusmock --system --template networkmanager_ipv4.py
"""
import socket
import struct

import dbus
from gi.repository import GLib

from dbusmock.templates import networkmanager as nm
from dbusmock.templates.networkmanager import *  # noqa: F401,F403 (the template's names)

BUS_NAME = nm.BUS_NAME
MAIN_OBJ = nm.MAIN_OBJ
MAIN_IFACE = nm.MANAGER_IFACE
IS_OBJECT_MANAGER = nm.IS_OBJECT_MANAGER
SYSTEM_BUS = True

DEVICE = '/org/freedesktop/NetworkManager/Devices/v0'
CONNECTION = '/org/freedesktop/NetworkManager/Settings/1'
IP4_CONFIG = '/org/freedesktop/NetworkManager/IP4Config/'
LEASE = '10.9.0.120'
ACTIVATING = 1
ACTIVATED = 2
STATE = {'dhcp_server': False, 'refuse': False, 'calls': [], 'configs': 0, 'actives': 0}


def packed(address):
    """An address as NetworkManager's "au" holds it: network order in memory."""
    return dbus.UInt32(struct.unpack('=I', socket.inet_aton(address))[0])


def unpacked(value):
    return socket.inet_ntoa(struct.pack('=I', int(value)))


def update(self, settings, persist):
    STATE['calls'].append('Update' if persist else 'UpdateUnsaved')
    if STATE['refuse']:
        raise dbus.exceptions.DBusException('Insufficient privileges',
                                            name='org.freedesktop.NetworkManager.Settings.Connection.PermissionDenied')
    ipv4 = settings.get('ipv4', {})
    if ipv4.get('method') == 'manual' and not ipv4.get('address-data') and not ipv4.get('addresses'):
        raise dbus.exceptions.DBusException("ipv4.addresses: this property cannot be empty for 'method=manual'",
                                            name='org.freedesktop.NetworkManager.Settings.Connection.InvalidProperty')
    self.settings = dbus.Dictionary({group: dbus.Dictionary(dict(values), signature='sv')
                                     for group, values in settings.items()}, signature='sa{sv}')
    self.Set(nm.CSETTINGS_IFACE, 'Unsaved', dbus.Boolean(not persist))


def get_settings(self):
    return self.settings


def new_ip4_config(addresses):
    STATE['configs'] += 1
    path = IP4_CONFIG + str(STATE['configs'])
    nm.dbusmock.get_object(nm.MANAGER_OBJ).AddObject(
        path, 'org.freedesktop.NetworkManager.IP4Config',
        {'AddressData': dbus.Array([dbus.Dictionary({'address': a, 'prefix': dbus.UInt32(p)}, signature='sv')
                                    for a, p in addresses], signature='a{sv}')}, [])
    return dbus.ObjectPath(path)


def settled(manager, active, dev, conn):
    """The activation's end, a moment after it started."""
    ipv4 = nm.dbusmock.get_object(conn).settings.get('ipv4', {})
    if ipv4.get('method') == 'auto':
        addresses = [(LEASE, 24)] if STATE['dhcp_server'] else []
    else:
        addresses = [(str(a['address']), int(a['prefix'])) for a in ipv4.get('address-data', [])]
    if not addresses:
        nm.RemoveActiveConnection(manager, dev, active)
        return False
    active_obj = nm.dbusmock.get_object(active)
    active_obj.props[nm.ACTIVE_CONNECTION_IFACE]['Ip4Config'] = new_ip4_config(addresses)
    active_obj.Set(nm.ACTIVE_CONNECTION_IFACE, 'State', dbus.UInt32(ACTIVATED))
    nm.SetDeviceActive(manager, dev, active)
    return False


def activate(self, conn, dev, _specific):
    STATE['calls'].append('ActivateConnection')
    for old in list(self.Get(nm.MANAGER_IFACE, 'ActiveConnections')):
        nm.RemoveActiveConnection(self, dev, old)
    STATE['actives'] += 1
    active = nm.AddActiveConnection(self, [dev], conn, '/', 'a' + str(STATE['actives']), dbus.UInt32(ACTIVATING))
    nm.dbusmock.get_object(active).props[nm.ACTIVE_CONNECTION_IFACE]['Ip4Config'] = dbus.ObjectPath('/')
    GLib.timeout_add(300, settled, self, active, dev, conn)
    return dbus.ObjectPath(active)


def test_ipv4(_self):
    conn = nm.dbusmock.get_object(CONNECTION)
    ipv4 = conn.settings.get('ipv4', {})
    words = [str(ipv4.get('method', '-'))]
    words += ['%s/%d' % (a['address'], a['prefix']) for a in ipv4.get('address-data', [])]
    if 'gateway' in ipv4:
        words += ['gw', str(ipv4['gateway'])]
    words += ['dns ' + unpacked(d) for d in ipv4.get('dns', [])]
    if ipv4.get('ignore-auto-dns'):
        words.append('only')
    words.append('unsaved' if conn.Get(nm.CSETTINGS_IFACE, 'Unsaved') else 'saved')
    # The keys a change must leave as they were.
    words.append('search=' + ','.join(str(s) for s in ipv4.get('dns-search', [])))
    words.append('mtu=%d' % int(conn.settings.get('802-3-ethernet', {}).get('mtu', 0)))
    return ' '.join(words)


def test_calls(_self):
    return dbus.Array(STATE['calls'], signature='s')


def set_dhcp_server(_self, answers):
    STATE['dhcp_server'] = bool(answers)


def set_refuse(_self, refuse):
    STATE['refuse'] = bool(refuse)


def load(mock, parameters):
    nm.load(mock, parameters)
    manager = nm.dbusmock.get_object(nm.MANAGER_OBJ)
    device = mock.AddEthernetDevice('v0', 'v0', dbus.UInt32(100))
    mock.AddObject(CONNECTION, nm.CSETTINGS_IFACE, {'Unsaved': dbus.Boolean(False)}, [
        ('GetSettings', '', 'a{sa{sv}}', 'ret = self.get_settings(self)'),
        ('Update', 'a{sa{sv}}', '', 'self.update(self, args[0], True)'),
        ('UpdateUnsaved', 'a{sa{sv}}', '', 'self.update(self, args[0], False)'),
    ])
    conn = nm.dbusmock.get_object(CONNECTION)
    conn.update = update
    conn.get_settings = get_settings
    conn.settings = dbus.Dictionary({
        'connection': dbus.Dictionary({'id': 'Wired connection 1', 'type': '802-3-ethernet',
                                       'uuid': '5f1c6f0e-3a55-4a4e-9d56-0d1b2f1e7a01',
                                       'interface-name': 'v0'}, signature='sv'),
        '802-3-ethernet': dbus.Dictionary({'mtu': dbus.UInt32(1400)}, signature='sv'),
        'ipv4': dbus.Dictionary({
            'method': 'manual',
            'address-data': dbus.Array([dbus.Dictionary({'address': '10.9.0.30', 'prefix': dbus.UInt32(24)},
                                                        signature='sv')], signature='a{sv}'),
            'addresses': dbus.Array([dbus.Array([packed('10.9.0.30'), dbus.UInt32(24), packed('10.9.0.1')],
                                                signature='u')], signature='au'),
            'gateway': '10.9.0.1',
            'dns': dbus.Array([packed('10.9.0.53')], signature='u'),
            'dns-search': dbus.Array(['example.test'], signature='s'),
        }, signature='sv'),
        'ipv6': dbus.Dictionary({'method': 'ignore'}, signature='sv'),
    }, signature='sa{sv}')
    settings = nm.dbusmock.get_object(nm.SETTINGS_OBJ)
    settings.Set(nm.SETTINGS_IFACE, 'Connections', dbus.Array([dbus.ObjectPath(CONNECTION)], signature='o'))
    active = mock.AddActiveConnection([device], CONNECTION, '/', 'a0', dbus.UInt32(ACTIVATED))
    nm.dbusmock.get_object(active).props[nm.ACTIVE_CONNECTION_IFACE]['Ip4Config'] = new_ip4_config([('10.9.0.30', 24)])
    manager.activate_connection = activate
    manager.test_ipv4 = test_ipv4
    manager.set_dhcp_server = set_dhcp_server
    manager.AddMethod(nm.MANAGER_IFACE, 'TestIpv4', '', 's', 'ret = self.test_ipv4(self)')
    manager.AddMethod(nm.MANAGER_IFACE, 'TestCalls', '', 'as', 'ret = self.test_calls(self)')
    manager.test_calls = test_calls
    manager.AddMethod(nm.MANAGER_IFACE, 'TestDhcpServer', 'b', '', 'self.set_dhcp_server(self, args[0])')
    manager.set_refuse = set_refuse
    manager.AddMethod(nm.MANAGER_IFACE, 'TestRefuse', 'b', '', 'self.set_refuse(self, args[0])')
