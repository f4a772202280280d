#!/usr/bin/env python3
"""A desktop panel for the tests: a dock window along one edge of the screen
that reserves its strip (_NET_WM_STRUT and _NET_WM_STRUT_PARTIAL), as a
desktop's task bar does, so that a window manager takes the strip out of
the work area (_NET_WORKAREA). Runs until it is ended.

    edge_panel.py bottom 40      # on $DISPLAY
"""
import ctypes
import signal
import sys
import time

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XDefaultScreen.argtypes = [ctypes.c_void_p]
x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCreateSimpleWindow.restype = ctypes.c_ulong
x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                    ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x11.XStoreName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p]
x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XSetWMNormalHints.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
x11.XMoveResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint]


class SizeHints(ctypes.Structure):
    _fields_ = [("flags", ctypes.c_long), ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("min_width", ctypes.c_int), ("min_height", ctypes.c_int),
                ("max_width", ctypes.c_int), ("max_height", ctypes.c_int), ("width_inc", ctypes.c_int),
                ("height_inc", ctypes.c_int), ("min_aspect", ctypes.c_int * 2), ("max_aspect", ctypes.c_int * 2),
                ("base_width", ctypes.c_int), ("base_height", ctypes.c_int), ("win_gravity", ctypes.c_int)]


US_POSITION, US_SIZE = 1, 2


def main():
    edge = sys.argv[1] if len(sys.argv) > 1 else "bottom"
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("edge_panel: no display")
    screen = x11.XDefaultScreen(display)
    width, height = x11.XDisplayWidth(display, screen), x11.XDisplayHeight(display, screen)
    root = x11.XDefaultRootWindow(display)
    # left, right, top, bottom, then the start and end of each strip
    strut = [0] * 12
    if edge == "bottom":
        geometry = (0, height - size, width, size)
        strut[3], strut[10], strut[11] = size, 0, width - 1
    elif edge == "top":
        geometry = (0, 0, width, size)
        strut[2], strut[8], strut[9] = size, 0, width - 1
    elif edge == "left":
        geometry = (0, 0, size, height)
        strut[0], strut[4], strut[5] = size, 0, height - 1
    elif edge == "right":
        geometry = (width - size, 0, size, height)
        strut[1], strut[6], strut[7] = size, 0, height - 1
    else:
        sys.exit("edge_panel: the edge is bottom, top, left or right")
    window = x11.XCreateSimpleWindow(display, root, geometry[0], geometry[1], geometry[2], geometry[3], 0, 0,
                                     0x303030)
    cardinal = x11.XInternAtom(display, b"CARDINAL", 0)
    atom = x11.XInternAtom(display, b"ATOM", 0)
    dock = (ctypes.c_long * 1)(x11.XInternAtom(display, b"_NET_WM_WINDOW_TYPE_DOCK", 0))
    x11.XChangeProperty(display, window, x11.XInternAtom(display, b"_NET_WM_WINDOW_TYPE", 0), atom, 32, 0, dock, 1)
    partial = (ctypes.c_long * 12)(*strut)
    x11.XChangeProperty(display, window, x11.XInternAtom(display, b"_NET_WM_STRUT_PARTIAL", 0), cardinal, 32, 0,
                        partial, 12)
    plain = (ctypes.c_long * 4)(*strut[:4])
    x11.XChangeProperty(display, window, x11.XInternAtom(display, b"_NET_WM_STRUT", 0), cardinal, 32, 0, plain, 4)
    x11.XStoreName(display, window, b"Test panel")
    # Where the panel goes is the user's word, so the manager keeps it there.
    hints = SizeHints(flags=US_POSITION | US_SIZE, x=geometry[0], y=geometry[1], width=geometry[2],
                      height=geometry[3])
    x11.XSetWMNormalHints(display, window, ctypes.byref(hints))
    x11.XMapWindow(display, window)
    x11.XMoveResizeWindow(display, window, *geometry)
    x11.XSync(display, 0)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print("panel", flush=True)
    while True:
        time.sleep(1)


if __name__ == "__main__":
    main()
