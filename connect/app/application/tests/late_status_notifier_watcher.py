#!/usr/bin/python3
"""A StatusNotifier watcher that starts after the program, as a desktop
panel's does, and then restarts: it takes org.kde.StatusNotifierWatcher on
the session bus, waits for an item to register, reads what a host would show
(its properties) and clicks it; then it gives the name up, takes it again
and waits for the item to register once more.

Prints one JSON line for each registration; exits 0 after `rounds` of them,
1 when an item does not come within 30 s."""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"


class Watcher(dbus.service.Object):
    def __init__(self, bus, registered):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.items = []
        self.registered = registered

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        self.items.append(str(service))
        # Read the item once its call has been answered.
        GLib.idle_add(self.registered, str(service), str(sender))

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": True,
            "ProtocolVersion": dbus.Int32(0),
        }


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 1
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    loop = GLib.MainLoop()
    seen = []

    def registered(service, sender):
        name, path = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
        item = bus.get_object(name, path, introspect=False)
        props = item.GetAll(ITEM, dbus_interface=dbus.PROPERTIES_IFACE)
        tip = props["ToolTip"]
        # A middle click, which brings the window forward: a left or right
        # click would open the program's menus.
        item.SecondaryActivate(0, 0, dbus_interface=ITEM)
        seen.append(service)
        print(json.dumps({
            "service": service,
            "status": str(props["Status"]),
            "title": str(props["Title"]),
            "tip": str(tip[2]),
            "pixmaps": [[int(p[0]), int(p[1]), len(p[2])] for p in props["IconPixmap"]],
        }), flush=True)
        if len(seen) >= rounds:
            loop.quit()
        else:
            # A panel that restarts: the name goes, and comes again.
            bus.release_name(WATCHER)
            GLib.timeout_add(200, lambda: bus.request_name(WATCHER) and False)
        return False

    Watcher(bus, registered)
    bus.request_name(WATCHER)

    def give_up():
        print("no item registered within 30 s", file=sys.stderr)
        loop.quit()

    GLib.timeout_add_seconds(30, give_up)
    loop.run()
    sys.exit(0 if len(seen) >= rounds else 1)


if __name__ == "__main__":
    main()
