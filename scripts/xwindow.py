#!/usr/bin/python3
"""Looks after a top-level X window by its title, as a user would.

  xwindow.py wait  TITLE SECONDS   wait until the window is mapped
  xwindow.py shot  TITLE FILE.png [X Y W H]  save a picture of the window (or of a part)
  xwindow.py close TITLE           ask the window to close (WM_DELETE_WINDOW)
  xwindow.py click TITLE X Y       click the left button at X, Y in the window (through
                                   XTest, as a mouse would); a negative X or Y counts from
                                   the right or bottom edge
  xwindow.py state TITLE WANT SECONDS
                                   wait until the window manager holds the window in state
                                   WANT (Normal, Iconic), and print the state it ends in
  xwindow.py wm    - SECONDS       wait until a window manager runs
"""
import struct
import sys
import time
import zlib

from Xlib import X, display, protocol
from Xlib.ext import xtest


def find(d, title):
    for w in d.screen().root.query_tree().children:
        try:
            if w.get_wm_name() == title and w.get_attributes().map_state == X.IsViewable:
                return w
        except Exception:  # the window went away while we looked
            pass
    return None


STATES = {0: "Withdrawn", 1: "Normal", 3: "Iconic"}


def wm_state(d, title):
    """The ICCCM state of the client window of that title, wherever a window manager put it."""
    atom = d.intern_atom("WM_STATE")
    stack = [d.screen().root]
    while stack:
        w = stack.pop()
        try:
            if w.get_wm_name() == title:
                prop = w.get_full_property(atom, X.AnyPropertyType)
                if prop is not None and len(prop.value) > 0:
                    return STATES.get(prop.value[0], str(prop.value[0]))
            stack.extend(w.query_tree().children)
        except Exception:  # the window went away while we looked
            pass
    return None


def wm_running(d):
    root = d.screen().root
    prop = root.get_full_property(d.intern_atom("_NET_SUPPORTING_WM_CHECK"), X.AnyPropertyType)
    return prop is not None and len(prop.value) > 0


def write_png(path, width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + row for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def shot(d, w, path, part=None):
    g = w.get_geometry()
    x, y, width, height = part if part else (0, 0, g.width, g.height)
    if y < 0:  # counted from the window's bottom edge
        y += g.height
    image = w.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
    data = image.data
    stride = len(data) // height
    rows = []
    for row in range(height):
        line = data[row * stride:row * stride + 4 * width]
        rgb = bytearray(3 * width)
        rgb[0::3] = line[2::4]  # the server's 24-bit visual is BGRX in memory
        rgb[1::3] = line[1::4]
        rgb[2::3] = line[0::4]
        rows.append(bytes(rgb))
    write_png(path, width, height, rows)


def close(d, w):
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=w, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    w.send_event(event)
    d.flush()


def click(d, w, x, y):
    g = w.get_geometry()
    x = x if x >= 0 else g.width + x
    y = y if y >= 0 else g.height + y
    at = d.screen().root.translate_coords(w, x, y)
    xtest.fake_input(d, X.MotionNotify, x=at.x, y=at.y)
    d.sync()
    time.sleep(0.1)
    xtest.fake_input(d, X.ButtonPress, 1)
    d.sync()
    time.sleep(0.05)
    xtest.fake_input(d, X.ButtonRelease, 1)
    d.sync()


def main():
    command, title = sys.argv[1], sys.argv[2]
    d = display.Display()
    if command == "state":
        deadline = time.time() + float(sys.argv[4])
        state = wm_state(d, title)
        while state != sys.argv[3] and time.time() < deadline:
            time.sleep(0.1)
            state = wm_state(d, title)
        print(state)
        return
    if command == "wm":
        deadline = time.time() + float(sys.argv[3])
        while not wm_running(d):
            if time.time() > deadline:
                sys.exit("no window manager")
            time.sleep(0.1)
        return
    if command == "wait":
        deadline = time.time() + float(sys.argv[3])
        while find(d, title) is None:
            if time.time() > deadline:
                sys.exit("no window titled %r" % title)
            time.sleep(0.2)
        return
    w = find(d, title)
    if w is None:
        sys.exit("no window titled %r" % title)
    if command == "shot":
        shot(d, w, sys.argv[3], tuple(int(v) for v in sys.argv[4:8]) if len(sys.argv) >= 8 else None)
    elif command == "click":
        click(d, w, int(sys.argv[3]), int(sys.argv[4]))
    elif command == "close":
        close(d, w)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
