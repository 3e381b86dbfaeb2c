#!/usr/bin/env python3
"""The game in its window on a real X server (Xvfb), played with xdotool's mouse and keyboard.

First run, on the developer gallery (--scene): it resizes the window so the persona is letterboxed,
drags the gallery's inner scroll view with the mouse (the one finger) and presses Escape (the back
key, which leaves the app there), and checks that the scroll view scrolled (its content in the exit
screenshot is a headless screenshot's of the untouched gallery moved up) and that the game left
cleanly. Second run, with no flags: the game goes through loading to its first screen, the tutorial,
and Escape leads on to the main menu;
a click on "about" (where the menu's script line says it is) opens the about page, and closing the
window as a window manager would (WM_DELETE_WINDOW) ends the game cleanly. Every step waits for its condition with a generous limit, so load slows it down
but does not fail it. Exits 77 (skipped) only when Xvfb cannot start.

Usage: windowRun.py ZARNICK
"""
import ctypes
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

SKIP = 77
LIMIT = 90  # seconds for any one condition
STRIPE = (217, 230, 255)  # the inner scroll view's even rows (0.85, 0.9, 1)


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def wait_for(what, condition, limit=LIMIT):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.1)
    fail("timed out waiting for " + what)


def read_png(path):
    """Width, height and rows of (r, g, b) tuples of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(path + " is not a PNG")
    pos, idat = 8, b""
    width = height = channels = 0
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                fail(path + ": only 8-bit RGB or RGBA without interlace is read here")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def stripe_box(rows):
    """The box (x0, y0, x1, y1) of the inner scroll view's stripe colour, in screenshot pixels."""
    xs, ys = [], []
    for y, row in enumerate(rows):
        for x, pixel in enumerate(row):
            if pixel == STRIPE:
                xs.append(x)
                ys.append(y)
    if not xs:
        fail("the gallery's inner scroll view is not in the screenshot")
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def scroll_shift(before, after, box):
    """How many pixels the inner view's content moved up: the shift under which the left third of the
    view (stripes and labels) matches, or 0 when none matches."""
    x0, y0, x1, y1 = box
    columns = range(x0, x0 + (x1 - x0) // 3, 2)
    best, best_score = 0, 0.0
    for d in range(0, y1 - y0 - 8):
        rows = range(y0, y1 - d)
        same = sum(1 for y in rows for x in columns if after[y][x] == before[y + d][x])
        score = same / (len(rows) * len(columns))
        if score > best_score:
            best, best_score = d, score
    # Texts and edges between pixels land a little differently once moved: most pixels match.
    return best if best_score > 0.85 else 0


def start_xvfb():
    if not shutil.which("Xvfb"):
        print("SKIP: Xvfb is not installed")
        sys.exit(SKIP)
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + LIMIT
    os.set_blocking(read_end, False)
    while time.monotonic() < deadline and not number.endswith(b"\n"):
        if server.poll() is not None:
            break
        try:
            number += os.read(read_end, 16)
        except BlockingIOError:
            time.sleep(0.05)
    os.close(read_end)
    if not number.endswith(b"\n"):
        server.kill()
        print("SKIP: Xvfb did not start")
        sys.exit(SKIP)
    return server, ":" + number.decode().strip()


def xdotool(display, *args):
    out = subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=display), capture_output=True,
                         text=True, timeout=LIMIT)
    if out.returncode != 0:
        fail("xdotool " + " ".join(args) + ": " + out.stderr.strip())
    return out.stdout


def close_window(display, window):
    """What a window manager sends when the player closes the window."""
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    dpy = x.XOpenDisplay(display.encode())
    if not dpy:
        fail("cannot open " + display + " to close the window")
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
    x.XFlush(dpy)
    x.XCloseDisplay(dpy)


class Run:
    """The game in its window on the X server, its output collected as it comes."""

    def __init__(self, game, display, env, documents, screenshot, extra=()):
        args = [game, "--documents", documents] + (["--screenshot", screenshot] if screenshot else []) + list(extra)
        self.display = display
        self.process = subprocess.Popen(args, env=dict(env, SDL_VIDEODRIVER="x11", DISPLAY=display),
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.log = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.log.append(line)

    def said(self, text):
        return any(text in line for line in list(self.log))

    def started(self):
        """The window's id, once the game says it started."""
        wait_for("the game to start", lambda: self.said("Application started") or self.process.poll() is not None)
        if self.process.poll() is not None:
            fail("the game ended at start:\n" + "".join(self.log))
        found = wait_for("the window",
                         lambda: xdotool(self.display, "search", "--name", "^zarnick$").split() or None)
        return int(found[0])

    def finished(self, after):
        try:
            status = self.process.wait(timeout=LIMIT)
        except subprocess.TimeoutExpired:
            fail("the game did not exit after " + after)
        self.reader.join(timeout=LIMIT)
        output = "".join(self.log)
        if status != 0:
            fail("exit status %d after %s:\n%s" % (status, after, output))
        return output


def main():
    if len(sys.argv) != 2:
        fail(__doc__)
    game = sys.argv[1]
    work = tempfile.mkdtemp(prefix="zarnick-window-")
    server, display = start_xvfb()
    processes = []
    try:
        env = dict(os.environ, SDL_AUDIODRIVER="dummy")
        # The untouched gallery, for the comparison (same persona, drawn at its pixel size).
        baseline = os.path.join(work, "baseline.png")
        subprocess.run([game, "--headless", "--frames", "2", "--documents", os.path.join(work, "docs0"),
                        "--screenshot", baseline, "--scene", "displayGallery"], env=dict(env, SDL_VIDEODRIVER="offscreen"),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=LIMIT, check=True)
        width, height, base_rows = read_png(baseline)
        box = stripe_box(base_rows)

        shot = os.path.join(work, "exit.png")
        run = Run(game, display, env, os.path.join(work, "docs"), shot, ["--scene", "displayGallery"])
        processes.append(run.process)
        window = run.started()

        # Wider than the persona: the content is letterboxed with bars left and right.
        win_w, win_h = 900, 700
        xdotool(display, "windowsize", str(window), str(win_w), str(win_h))
        wait_for("the new size", lambda: "Geometry: %dx%d" % (win_w, win_h) in
                 xdotool(display, "getwindowgeometry", str(window)))
        fit = min(win_w / width, win_h / height)
        left, top = (win_w - width * fit) / 2, (win_h - height * fit) / 2

        def window_point(px, py):  # a screenshot pixel, as the window shows it
            return str(int(left + px * fit)), str(int(top + py * fit))

        # Drag from the lower part of the inner view to its top, slowly: a finger, not a flick.
        x = (box[0] + box[2]) / 2
        y_from, y_to = box[1] + (box[3] - box[1]) * 0.85, box[1] + (box[3] - box[1]) * 0.1
        xdotool(display, "windowfocus", str(window))
        xdotool(display, "mousemove", "--window", str(window), *window_point(x, y_from))
        xdotool(display, "mousedown", "1")
        for i in range(1, 11):
            y = y_from + (y_to - y_from) * i / 10
            xdotool(display, "mousemove", "--window", str(window), *window_point(x, y))
            time.sleep(0.05)
        time.sleep(0.2)
        xdotool(display, "mouseup", "1")
        # The back key on the first scene leaves the app.
        xdotool(display, "key", "Escape")
        output = run.finished("the back key")
        for line in ("Key back down", "Key back up", "Application exited"):
            if line not in output:
                fail("the game never said \"%s\":\n%s" % (line, output))
        _, _, rows = read_png(shot)
        shift = scroll_shift(base_rows, rows, box)
        if shift < (box[3] - box[1]) / 4:
            fail("the inner scroll view did not scroll (best match: moved up %d pixels)" % shift)

        # No flags: loading, then the main menu; a click there, then closing the window.
        run = Run(game, display, env, os.path.join(work, "docs2"), None)
        processes.append(run.process)
        window = run.started()
        # A fresh documents folder starts on the tutorial; Escape (the back key) leads to the menu.
        wait_for("the tutorial", lambda: run.said("TAP: help"))
        xdotool(display, "key", "Escape")
        wait_for("the main menu", lambda: run.said("Scene entered: home"))
        tap = wait_for("the menu's about entry", lambda: next(
            (line for line in list(run.log) if line.startswith("TAP: about ")), None))
        cx, cy = (float(v) for v in tap.split()[2:4])
        geometry = xdotool(display, "getwindowgeometry", str(window))
        win_w, win_h = (int(v) for v in geometry.split("Geometry: ")[1].split()[0].split("x"))
        # Content units are half the persona's pixels (iphone-640x1136: 320 x 568, no bars).
        fit = min(win_w / width, win_h / height)
        left, top = (win_w - width * fit) / 2, (win_h - height * fit) / 2
        xdotool(display, "mousemove", "--window", str(window), str(int(left + cx * 2 * fit)),
                str(int(top + cy * 2 * fit)))
        xdotool(display, "click", "1")
        wait_for("the click on about", lambda: run.said("Scene entered: about"))
        close_window(display, window)
        output = run.finished("closing the window")
        after_click = output[output.rfind("Scene entered: about"):]
        if "Application exited" not in after_click or "Key back" in after_click:
            fail("closing the window is not a clean exit:\n" + output)
        print("ok: the inner scroll view moved up %d pixels, Escape left the app, the main menu took a click "
              "after loading, closing the window ended it, both cleanly" % shift)
    finally:
        for process in processes:
            if process.poll() is None:
                process.kill()
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
