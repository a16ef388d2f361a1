"""A desktop for the graphical modes: Xvfb on a display it picks itself, with Debian's trayer
as the XEmbed system tray; helpers to find, photograph and type into windows."""
import os
import re
import subprocess
import time

import pytest

from conftest import stop_process


class Desktop:
    def __init__(self, folder, size="1024x768", tray=True):
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", f"{size}x24",
                                      "-nolisten", "tcp"], pass_fds=(w,),
                                     stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            self.display = ":" + f.readline().strip()
        self.env = {k: v for k, v in os.environ.items() if k != "DBUS_SESSION_BUS_ADDRESS"}
        self.env["DISPLAY"] = self.display
        self.env["XDG_RUNTIME_DIR"] = str(folder)
        self.trayer = None
        if not tray:
            return
        # Under load trayer now and then ends at start without a tray; its own words say why.
        saida = folder / "trayer.log"
        for _ in range(3):
            with open(saida, "w") as log:
                self.trayer = subprocess.Popen(
                    ["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                     "--width", "200", "--heighttype", "pixel", "--height", "32"],
                    env=self.env, stdout=log, stderr=subprocess.STDOUT)
            end = time.monotonic() + 30
            while time.monotonic() < end and self.trayer.poll() is None:
                if self.tray_window() is not None:
                    return
                time.sleep(0.2)
            if self.trayer.poll() is None:
                break
        estado = self.trayer.poll()
        self.stop()
        pytest.fail(f"trayer did not come up (exit {estado}): {saida.read_text()}")

    def run(self, *args, **kw):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True,
                              timeout=30, **kw)

    def tree(self):
        return self.run("xwininfo", "-root", "-tree").stdout

    def tray_window(self):
        m = re.search(r'^\s+(0x[0-9a-f]+) "panel": \("panel" "trayer"\)', self.tree(), re.M)
        return m and m.group(1)

    def docked(self, name):
        """(x, y, w, h) on the screen of the icon `name` docked in the tray, or None."""
        lines = self.tree().splitlines()
        inside = False
        for ln in lines:
            if '"panel": ("panel" "trayer")' in ln:
                inside = True
                continue
            m = re.search(r'\("%s" "%s"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(\d+)\+(\d+)'
                          % (name, name), ln)
            if inside and m:
                w, h, x, y = map(int, m.groups())
                return x, y, w, h
        return None

    def colours(self, box):
        """Pixel count per (r, g, b) inside the box."""
        x, y, w, h = box
        out = self.run("import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "-format",
                       "%c", "histogram:info:-").stdout
        counts = {}
        for m in re.finditer(r"^\s*(\d+):.*?srgba?\((\d+),(\d+),(\d+)", out, re.M):
            counts[tuple(int(v) for v in m.groups()[1:])] = int(m.group(1))
        return counts

    def menu(self, box, *keys):
        """Opens the icon's menu and walks it with the keyboard."""
        x, y, w, h = box
        self.run("xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "3")
        time.sleep(0.5)
        self.run("xdotool", "key", "--delay", "60", *keys)

    def window(self, title):
        r = self.run("xdotool", "search", "--name", title)
        ids = r.stdout.split()
        return ids[0] if ids else None

    def visible(self, wm_class):
        return self.run("xdotool", "search", "--onlyvisible", "--class", wm_class).stdout.split()

    def name(self, window):
        return self.run("xdotool", "getwindowname", window).stdout.strip()

    def geometry(self, window):
        """(x, y, w, h) of a window on the screen; None once it has closed."""
        g = self.run("xdotool", "getwindowgeometry", "--shell", window).stdout
        d = dict(ln.split("=", 1) for ln in g.split() if "=" in ln)
        if not {"X", "Y", "WIDTH", "HEIGHT"} <= d.keys():
            return None
        return int(d["X"]), int(d["Y"]), int(d["WIDTH"]), int(d["HEIGHT"])

    def balloons(self, wm_class, icon):
        """Qt's own balloons: untitled windows of the program other than its icon.
        A balloon may close between the search and the look at it; it is then left out."""
        found = set()
        for w in self.visible(wm_class):
            g = self.geometry(w)
            if g and g[2:] != icon[2:] and self.name(w) == wm_class:
                found.add(w)
        return found

    def screenshot(self, path):
        """The whole screen as a PNG, for a person to look at."""
        self.run("import", "-window", "root", str(path))
        return path

    def keys(self, window, *keys):
        self.run("xdotool", "windowfocus", "--sync", window)
        self.run("xdotool", "key", "--delay", "30", *keys)

    def type(self, window, text):
        self.run("xdotool", "windowfocus", "--sync", window)
        self.run("xdotool", "type", "--delay", "20", text)

    @staticmethod
    def wait(check, message, seconds=30):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            got = check()
            if got:
                return got
            time.sleep(0.2)
        pytest.fail(message)

    def stop(self):
        if self.trayer:
            stop_process(self.trayer)
        stop_process(self.xvfb)


@pytest.fixture
def desktop(tmp_path):
    d = Desktop(tmp_path)
    yield d
    d.stop()


@pytest.fixture
def laptop(tmp_path):
    """The common office laptop screen, 1366x768."""
    d = Desktop(tmp_path, "1366x768")
    yield d
    d.stop()
