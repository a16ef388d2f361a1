"""tervane-agent.exe under wine's own desktop on Xvfb, as a shop's Windows machine shows it:
the tray icon docks in the taskbar with its menu, the configuration window saves what the
loader reads back in another process (DPAPI under wine), and the panel's menu names the
service's state. No Windows Firebird client is here, so the agent's icon stays red with the
missing library in its status line. What the windows show is read back with tesseract; each
screen is kept under build/windows/e2e/telas to be looked at."""
import difflib
import json
import os
import re
import subprocess
import time
from pathlib import Path

import pytest

from conftest import BUILD, ROOT, stop_process
from desktop import Desktop

EXE = BUILD / "bin" / "tervane-agent.exe"
pytestmark = pytest.mark.skipif(not EXE.exists() or "WINEPREFIX" not in os.environ,
                                reason="runs on the Windows build, under wine")

RED = (200, 60, 60)
SHOTS = ROOT / "build" / "windows" / "e2e" / "telas"
DATA_WIN = r"C:\ProgramData\Velmora\TervaneAgent"
SCREEN_H, TASKBAR_H = 768, 20
FBCLIENT = r"C:\Program Files\Firebird\Firebird_5_0\fbclient.dll"


def drive_c():
    return Path(os.environ["WINEPREFIX"]) / "drive_c"


def wine(*args):
    return subprocess.run(["wine", *args], capture_output=True, text=True, timeout=60)


class WineDesktop(Desktop):
    """Xvfb with wine's explorer desktop running the program inside it."""

    def __init__(self, folder, *args):
        super().__init__(folder, tray=False)
        self.proc = subprocess.Popen(
            ["wine", "explorer", "/desktop=shell,1024x768", str(EXE), *args], env=self.env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def shot(self, name):
        SHOTS.mkdir(parents=True, exist_ok=True)
        path = SHOTS / f"{name}.png"
        self.run("import", "-window", "root", str(path))
        return path

    def windows(self):
        """The program's windows on the desktop: {id: (title, (x, y, w, h))}."""
        out = {}
        for m in re.finditer(r'^\s+(0x[0-9a-f]+) (?:"([^"]*)"|\(has no name\)): '
                             r'\("tervane-agent\.exe"[^)]*\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+'
                             r'\+(-?\d+)\+(-?\d+)', self.tree(), re.M):
            w, h, x, y = map(int, m.groups()[2:])
            out[m.group(1)] = (m.group(2) or "", (x, y, w, h))
        return out

    def titled(self, title):
        """(id, box) of the program's window with that title, or None."""
        for wid, (t, box) in self.windows().items():
            if t == title:
                return wid, box
        return None

    def icon(self):
        """(x, y, w, h) of the red icon in the taskbar's notification area, or None."""
        area = (824, SCREEN_H - TASKBAR_H, 200, TASKBAR_H)
        if self.colours(area).get(RED, 0) < 20:
            return None
        x0, y0, w0, h0 = area
        screen = self.shot("_tela")
        out = self.run("convert", str(screen), "-crop", f"{w0}x{h0}+{x0}+{y0}", "+repage",
                       "-fill", "black", "+opaque", "rgb(200,60,60)", "-trim", "info:-").stdout
        screen.unlink()
        w, h, x, y = map(int, re.search(r" (\d+)x(\d+) \d+x\d+\+(\d+)\+(\d+)", out).groups())
        return x0 + x, y0 + y, w, h

    def open_menu(self, icon):
        """Right-clicks the icon; (id, box) of the menu that opens, which has the keyboard."""
        before = set(self.windows())
        x, y, w, h = icon
        self.run("xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "3")

        def popup():
            for wid, (_, box) in self.windows().items():
                if wid not in before and box[2] > 50 and box[3] > 50:
                    return wid, box
            return None

        menu = self.wait(popup, "the icon's menu did not open")
        # Off the icon: its tooltip would cover the menu's last item.
        self.run("xdotool", "mousemove", "10", "10")
        self.run("xdotool", "windowfocus", "--sync", menu[0])
        time.sleep(0.5)
        return menu

    def read(self, path, box, threshold=None):
        """The lines of text tesseract reads in the box of a screenshot; a threshold (%) takes
        away the fields' frames, and the grey of disabled text with them."""
        x, y, w, h = box
        big = path.with_suffix(".ocr.png")
        subprocess.run(["convert", str(path), "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                        "-colorspace", "Gray", "-resize", "300%",
                        *(["-threshold", f"{threshold}%"] if threshold else []), str(big)],
                       check=True)
        out = subprocess.run(["tesseract", str(big), "-", "-l", "por", "--psm", "6"],
                             capture_output=True, text=True, timeout=60).stdout
        big.unlink()
        return [ln.strip() for ln in out.splitlines() if len(re.findall(r"\w", ln)) > 1]

    def ended(self):
        """The program has gone and wine's desktop with it."""
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            return False
        return True

    def stop(self):
        subprocess.run(["wineserver", "-k"])  # the program and wine's desktop
        stop_process(self.proc)
        super().stop()


def similar(got, want):
    def norm(t):
        return t.lower().replace("…", "...")

    return difflib.SequenceMatcher(None, norm(got), norm(want)).ratio() > 0.8


def same_lines(read, expected):
    """Each expected line read, in order, allowing for what OCR gets wrong in a letter."""
    assert len(read) == len(expected), read
    for got, want in zip(read, expected):
        assert similar(got, want), (got, want, read)


def contains(lines, text):
    """Some line holds the text, give or take what OCR gets wrong."""
    n = len(text)
    return any(similar(ln[i:i + n], text) for ln in lines for i in range(max(1, len(ln) - n + 1)))


@pytest.fixture
def data():
    d = drive_c() / "ProgramData" / "Velmora" / "TervaneAgent"
    d.mkdir(parents=True, exist_ok=True)
    for f in d.iterdir():
        f.unlink()
    (d / "clientes.json").write_text(json.dumps(
        [{"nome": "Loja Teste", "host": "127.0.0.1", "database": r"C:\ERP\DADOS.FDB"}]),
        encoding="utf-8")
    return d


@pytest.fixture
def desktop_of(tmp_path):
    started = []

    def start(*args):
        started.append(WineDesktop(tmp_path, *args))
        return started[-1]

    yield start
    for d in started:
        d.stop()


def test_tray_icon_docks_red_with_its_menu_log_and_exit(data, desktop_of):
    d = desktop_of()
    icon = d.wait(d.icon, "no red icon in the taskbar", 60)
    d.shot("bandeja")
    _, menu = d.open_menu(icon)
    lines = d.read(d.shot("bandeja-menu"), menu)
    # The status line is cut at the menu's width.
    assert similar(lines[0][:60], f"Status: ERRO: [Loja Teste] biblioteca cliente do Firebird "
                                  f"ausente ou inválida ({FBCLIENT}"[:60]), lines
    same_lines(lines[1:], ["Rodar ciclo agora", "Pausar", "Testar (dry-run)", "Configurações…",
                           "Iniciar com o Windows", "Ver log", "Sair"])

    d.run("xdotool", "key", "Up", "Up", "Return")  # "Ver log"
    wid, box = d.wait(lambda: d.titled("Tervane Agent — log"), "no log window")
    time.sleep(0.5)
    text = " ".join(d.read(d.shot("bandeja-log"), box))
    assert "Tervane Agent iniciado" in text, text
    assert "[ERRO][Loja Teste] biblioteca cliente do Firebird" in text, text

    _, menu = d.open_menu(icon)
    d.run("xdotool", "key", "Up", "Return")  # "Sair"
    assert d.ended(), "the agent did not end"
    assert d.icon() is None


def test_config_window_saves_what_the_loader_reads_back(data, desktop_of):
    # The typed database exists, as the window's checks want.
    (drive_c() / "ERP").mkdir(exist_ok=True)
    (drive_c() / "ERP" / "LOJA.FDB").write_bytes(b"")
    d = desktop_of("--config")
    wid, box = d.wait(lambda: d.titled("Tervane Agent — Configuração"), "no window", 60)
    time.sleep(0.5)
    lines = d.read(d.shot("configuracao"), box, 55)
    # The fields show their values (with wine's own fonts they did not).
    for row in ["Host 127.0.0.1", "Usuário SYSDBA", "Intervalo (segundos) 300"]:
        assert contains(lines, row), (row, lines)

    d.keys(wid, "ctrl+a")
    d.type(wid, "Loja Wine")
    d.keys(wid, "Tab", "Tab", "ctrl+a")
    d.type(wid, r"C:\ERP\LOJA.FDB")
    d.keys(wid, "Tab", "Tab", "ctrl+a")
    d.type(wid, "s3nh@-wine")
    d.keys(wid, "Return")
    msg, mbox = d.wait(lambda: d.titled("Tervane Agent"), "no message after saving")
    time.sleep(0.5)
    assert contains(d.read(d.shot("configuracao-salva"), mbox), "Configuração salva."), mbox
    d.keys(msg, "Return")
    assert d.ended(), "the window did not end with its message"

    saved = (data / "clientes.json").read_text(encoding="utf-8")
    assert "s3nh@" not in saved
    entry = json.loads(saved)[0]
    assert entry["nome"] == "Loja Wine" and entry["database"] == r"C:\ERP\LOJA.FDB"
    assert entry["password"].startswith("dpapi:")
    # The loader in a process of its own unprotects it, as the service would.
    r = wine(str(BUILD / "bin" / "configuracao_test.exe"), "--carregar", DATA_WIN)
    assert r.returncode == 0, r.stderr
    assert json.loads(r.stdout)[0]["password"] == "s3nh@-wine"


@pytest.fixture
def dpi_125():
    def set_dpi(n):
        wine("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
             "/d", str(n), "/f")
        subprocess.run(["wineserver", "-w"])

    set_dpi(120)
    yield
    set_dpi(96)


def config_at_125(desktop_of):
    d = desktop_of("--config")
    _, box = d.wait(lambda: d.titled("Tervane Agent — Configuração"), "no window", 60)
    time.sleep(0.5)
    return d, box


def test_config_window_at_125_percent_is_scaled_and_readable(data, dpi_125, desktop_of):
    d, box = config_at_125(desktop_of)
    lines = d.read(d.shot("configuracao-125"), box, 55)
    for row in ["Host 127.0.0.1", "Intervalo (segundos) 300"]:
        assert contains(lines, row), (row, lines)
    assert box[2] > 660 * 1.2, box


def test_config_window_at_125_percent_fits_above_the_taskbar(data, dpi_125, desktop_of):
    _, (x, y, w, h) = config_at_125(desktop_of)
    assert y >= 0 and y + h <= SCREEN_H - TASKBAR_H, (x, y, w, h)


def test_panel_names_the_service_state(data, desktop_of):
    d = desktop_of("--painel")
    icon = d.wait(d.icon, "no red icon in the taskbar", 60)
    d.shot("painel")
    expected = ["Serviço: não instalado", "Ver log", "Configurações…", "Testar (dry-run)",
                "Enviar lembretes agora", "Enviar antigos (backlog)",
                "Rodar ciclo agora (reinicia o serviço)", "Iniciar serviço", "Parar serviço",
                "Sair (fecha só o ícone; serviço continua)"]

    def menu_read():
        _, box = d.open_menu(icon)
        lines = d.read(d.shot("painel-menu"), box)
        if lines and similar(lines[0], expected[0]):
            return lines
        d.run("xdotool", "key", "Escape")  # the state is still being asked
        return None

    same_lines(d.wait(menu_read, "the panel's menu never named the service's state"), expected)
    d.run("xdotool", "key", "Up", "Return")  # "Sair (fecha só o ícone; serviço continua)"
    assert d.ended(), "the panel did not end"
