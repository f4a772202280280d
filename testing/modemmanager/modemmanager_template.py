"""A ModemManager for the serial port tests (python-dbusmock has no template
of its own for it): the manager object with its object manager and
InhibitDevice, and the modems a test adds with TestAddModem (the object's
Device uid, its primary port and its ports by name, as ModemManager lists
them). InhibitDevice of a modem's uid takes the modem off the bus while it
is inhibited, as ModemManager does when it lets go of the device; undone,
the modem comes back. TestInhibitions
gives what was asked: "<uid> <true|false>" each, in order.

    python3 -m dbusmock --system --template modemmanager_template.py
"""
import dbus

import dbusmock
from dbusmock import mockobject

BUS_NAME = 'org.freedesktop.ModemManager1'
MAIN_OBJ = '/org/freedesktop/ModemManager1'
MAIN_IFACE = 'org.freedesktop.ModemManager1'
MODEM_IFACE = 'org.freedesktop.ModemManager1.Modem'
IS_OBJECT_MANAGER = True
SYSTEM_BUS = True

MODEMS = {}        # uid: (path, properties)
INHIBITIONS = []   # "uid true|false"


def load(mock, parameters):
    mock.AddMethods(MAIN_IFACE, [
        ('InhibitDevice', 'sb', '', 'self.inhibit(args[0], args[1])'),
        ('TestAddModem', 'sssas', 'o', 'ret = self.add_modem(args[0], args[1], args[2], args[3])'),
        ('TestInhibitions', '', 'as', 'ret = self.inhibitions()'),
    ])
    mock.AddProperties(MAIN_IFACE, {'Version': '1.20.4'})


def _show(uid):
    path, props = MODEMS[uid]
    mockobject.objects[MAIN_OBJ].AddObject(path, MODEM_IFACE, props, [])


def _hide(uid):
    path, _ = MODEMS[uid]
    if path in mockobject.objects:
        mockobject.objects[MAIN_OBJ].RemoveObject(path)


def add_modem(self, name, uid, primary, ports):
    path = '/org/freedesktop/ModemManager1/Modem/%d' % len(MODEMS)
    props = {
        'Device': dbus.String(uid),
        'PrimaryPort': dbus.String(primary),
        'Ports': dbus.Array([dbus.Struct((dbus.String(p), dbus.UInt32(3)), signature='su') for p in ports],
                            signature='(su)'),
        'Manufacturer': dbus.String(name),
    }
    MODEMS[uid] = (path, props)
    _show(uid)
    return dbus.ObjectPath(path)


mockobject.DBusMockObject.add_modem = add_modem


def inhibit(_self, uid, on):
    if uid not in MODEMS:
        raise dbus.exceptions.DBusException('No such device', name='org.freedesktop.ModemManager1.Error.Core.NotFound')
    INHIBITIONS.append('%s %s' % (uid, 'true' if on else 'false'))
    if on:
        _hide(uid)
    else:
        _show(uid)


mockobject.DBusMockObject.inhibit = inhibit


def inhibitions(_self):
    return dbus.Array(INHIBITIONS, signature='s')


mockobject.DBusMockObject.inhibitions = inhibitions
