"""The first hour with the agent on a desktop, as an office worker meets it: the configuration
window refuses what it cannot save and says why, tests the typed ERP connection, fits a small
screen; a first run points to the configuration; the panel never waits for the service
manager and says when it cannot get administrator rights."""
import json
import os
import random
import shutil
import socket
import subprocess
import time

import core
import erp
from conftest import program, stop_process
from desktop import desktop, laptop  # noqa: F401

AMBER, GREEN = (210, 170, 40), (50, 160, 80)
BOX = "^Tervane Agent$"  # the message boxes' title; the windows' titles go on after it
CONFIG = "Tervane Agent — Configuração"
SHOTS = os.environ.get("TERVANE_SHOTS")


def start(d, tmp_path, *args, env=None):
    return subprocess.Popen([program("tervane-agent"), *args], cwd=tmp_path, env=env or d.env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)


def shot(d, tmp_path, name):
    """A screenshot kept with the test's files, and copied to TERVANE_SHOTS when set."""
    time.sleep(0.4)  # let the last paint land
    path = d.screenshot(tmp_path / f"{name}.png")
    if SHOTS:
        os.makedirs(SHOTS, exist_ok=True)
        shutil.copy(path, os.path.join(SHOTS, f"{name}.png"))
    assert path.stat().st_size > 0
    return path


def box(d, after=None):
    """The open message box; with `after`, one other than that (just answered) box."""
    return d.wait(lambda: (b := d.window(BOX)) and b != after and b, "no message box")


def no_box(d):
    time.sleep(0.5)
    return d.window(BOX) is None


def files(data):
    return {n: (data / n).read_bytes() for n in ("clientes.json", "agent.json")
            if (data / n).exists()}


def test_config_refuses_what_it_cannot_save_and_writes_nothing(erp_db, programdata, desktop,
                                                               tmp_path):
    core.clientes(programdata, [core.cliente(erp_db), {"nome": "filial", "database": "X"}])
    (programdata / "agent.json").write_text(json.dumps({"intervalo": 60}), encoding="utf-8")
    before = files(programdata)
    window = start(desktop, tmp_path, "--config")
    try:
        w = desktop.wait(lambda: desktop.window(CONFIG), "no window")
        # A wrong interval: from "Nome do cliente" six fields down.
        desktop.keys(w, *["Tab"] * 6, "ctrl+a")
        desktop.type(w, "5 min")
        desktop.keys(w, "Return")
        b = box(desktop)
        shot(desktop, tmp_path, "recusa-intervalo")
        assert files(programdata) == before
        desktop.keys(b, "Return")
        assert no_box(desktop)

        # The interval put right, the name emptied: the focus went back to the interval.
        desktop.keys(w, "ctrl+a")
        desktop.type(w, "30")
        desktop.keys(w, *["shift+Tab"] * 6, "ctrl+a", "BackSpace", "Return")
        b = box(desktop)
        shot(desktop, tmp_path, "recusa-nome-vazio")
        assert files(programdata) == before
        desktop.keys(b, "Return")
        assert no_box(desktop)

        # A missing ERP file is offered to save anyway; "Não" (the default) writes nothing.
        desktop.type(w, "loja")
        desktop.keys(w, *["Tab"] * 5, "ctrl+a")
        desktop.type(w, "/nao/existe/Backup.ini")
        desktop.keys(w, "Return")
        b = box(desktop)
        shot(desktop, tmp_path, "pergunta-caminho")
        desktop.keys(b, "Return")
        assert no_box(desktop)
        assert files(programdata) == before
        desktop.keys(w, "Return")
        b = box(desktop)
        desktop.keys(b, "alt+s")  # "Sim"
        desktop.keys(box(desktop, after=b), "Return")  # "Configuração salva."; the window closed
        assert window.wait(timeout=20) == 0
        saved = json.loads((programdata / "clientes.json").read_text(encoding="utf-8"))
        assert saved[0]["backup_ini"] == "/nao/existe/Backup.ini"
        assert saved[1] == {"nome": "filial", "database": "X"}
        assert json.loads((programdata / "agent.json").read_text())["intervalo"] == 30
    finally:
        stop_process(window)


def test_connection_test_uses_the_typed_values_within_its_bound(erp_db, programdata, desktop,
                                                                tmp_path):
    core.limpar(erp_db)
    erp.insert(erp_db, "TB_EMPRESA", [{"EMP_ID": 1, "EMP_FANTASIA": "Loja"},
                                      {"EMP_ID": 2, "EMP_FANTASIA": "Filial"}])
    core.conta(erp_db, "C6-0001", "336", "/certs")
    core.conta(erp_db, "INTER-0002", "077", "/certs", empresa=2)
    core.clientes(programdata, [core.cliente("/nao/existe/DADOS.FDB")])
    before = files(programdata)
    # Takes connections, never says a word. The port is always 3050: an address of this
    # run's own, as other checkouts' runs on the machine may hold one.
    silent_host = f"127.5.{random.randrange(256)}.{random.randrange(1, 255)}"
    silent = socket.socket()
    silent.bind((silent_host, 3050))
    silent.listen(8)
    window = start(desktop, tmp_path, "--config")
    try:
        w = desktop.wait(lambda: desktop.window(CONFIG), "no window")
        desktop.keys(w, "Tab", "Tab", "ctrl+a")
        desktop.type(w, erp_db)
        desktop.keys(w, *["Tab"] * 7, "space")  # "Testar conexão"
        b = box(desktop)
        shot(desktop, tmp_path, "conexao-ok")
        desktop.keys(b, "Return")
        assert no_box(desktop)

        # The host that never answers: reported as such, within the bound.
        desktop.keys(w, *["shift+Tab"] * 8, "ctrl+a")
        desktop.type(w, silent_host)
        desktop.keys(w, *["Tab"] * 8)
        began = time.monotonic()
        desktop.keys(w, "space")
        time.sleep(1)
        shot(desktop, tmp_path, "conexao-testando")
        b = desktop.wait(lambda: desktop.window(BOX), "no answer", 20)
        took = time.monotonic() - began
        print(f"silent ERP host reported after {took:.2f} s")
        shot(desktop, tmp_path, "conexao-nao-responde")
        assert 8 <= took < 16, took
        assert files(programdata) == before
    finally:
        stop_process(window)
        silent.close()


def test_first_run_is_amber_opens_the_window_and_has_nothing_to_test(programdata, desktop,
                                                                     tmp_path):
    agent = start(desktop, tmp_path)
    try:
        icon = desktop.wait(lambda: desktop.docked("tervane-agent"), "icon not docked")
        w = desktop.wait(lambda: desktop.window(CONFIG), "the window did not open by itself")
        desktop.wait(lambda: desktop.colours(icon).get(AMBER, 0) > 20, "icon not amber")
        assert desktop.colours(icon).get(GREEN, 0) == 0
        desktop.run("xdotool", "windowminimize", w)
        desktop.menu(icon)
        time.sleep(0.5)
        shot(desktop, tmp_path, "primeiro-uso-menu")
        desktop.run("xdotool", "key", "Escape")
        desktop.menu(icon, "Down", "Down", "Down", "Return")  # "Testar (dry-run)"
        box(desktop)
        shot(desktop, tmp_path, "primeiro-uso-teste")
        log = (programdata / "tervane_agent.log").read_text(encoding="utf-8")
        assert "Nenhum cliente configurado (clientes.json)." in log
    finally:
        stop_process(agent)


def test_broken_client_list_offers_a_new_configuration(programdata, desktop, tmp_path):
    broken = '[{"nome": '
    (programdata / "clientes.json").write_text(broken, encoding="utf-8")
    window = start(desktop, tmp_path, "--config")
    try:
        b = box(desktop)
        shot(desktop, tmp_path, "lista-quebrada")
        desktop.keys(b, "Return")  # "Não"
        assert window.wait(timeout=20) == 1
        assert "clientes.json: [json.exception.parse_error" in window.stderr.read()
        assert (programdata / "clientes.json").read_text(encoding="utf-8") == broken
    finally:
        stop_process(window)

    window = start(desktop, tmp_path, "--config")
    try:
        desktop.keys(box(desktop), "alt+s")
        desktop.wait(lambda: desktop.window(CONFIG), "no window after the offer")
        kept = list(programdata.glob("clientes.json.com-erro-*"))
        assert len(kept) == 1 and kept[0].read_text(encoding="utf-8") == broken
        assert not (programdata / "clientes.json").exists()
    finally:
        stop_process(window)


def test_panel_menu_opens_at_once_with_a_slow_service_manager(programdata, desktop, tmp_path):
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    slow = bin_dir / "systemctl"
    slow.write_text("#!/bin/sh\nsleep 8\nprintf 'LoadState=loaded\\nActiveState=active\\n'\n")
    slow.chmod(0o755)
    env = dict(desktop.env, PATH=f"{bin_dir}:{os.environ['PATH']}")
    began = time.monotonic()
    panel = start(desktop, tmp_path, "--painel", env=env)
    try:
        icon = desktop.wait(lambda: desktop.docked("tervane-agent"), "icon not docked")
        docked = time.monotonic() - began
        print(f"panel docked after {docked:.2f} s")
        assert docked < 5  # the service manager takes 8 s to answer
        desktop.wait(lambda: desktop.colours(icon).get(AMBER, 0) > 20, "not amber while asking")
        windows = len(desktop.visible("tervane-agent"))
        opened = time.monotonic()
        desktop.menu(icon)
        desktop.wait(lambda: len(desktop.visible("tervane-agent")) > windows, "no menu", 5)
        menu = time.monotonic() - opened
        print(f"panel menu open after {menu:.2f} s (the click included)")
        assert menu < 3
        shot(desktop, tmp_path, "painel-consultando")
        desktop.run("xdotool", "key", "Escape")
        desktop.wait(lambda: desktop.colours(icon).get(GREEN, 0) > 20, "no answer shown", 20)
    finally:
        stop_process(panel)


def test_panel_says_when_it_cannot_get_administrator_rights(programdata, desktop, tmp_path):
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    # The prompt dismissed: pkexec's own status for it.
    (bin_dir / "pkexec").write_text("#!/bin/sh\nexit 126\n")
    (bin_dir / "pkexec").chmod(0o755)
    env = dict(desktop.env, PATH=f"{bin_dir}:{os.environ['PATH']}")
    panel = start(desktop, tmp_path, "--painel", env=env)
    try:
        icon = desktop.wait(lambda: desktop.docked("tervane-agent"), "icon not docked")
        desktop.menu(icon, "Down", "Down", "Return")  # "Configurações…"
        b = box(desktop)
        shot(desktop, tmp_path, "painel-elevacao-recusada")
        desktop.keys(b, "Return")
        assert no_box(desktop)
    finally:
        stop_process(panel)


def test_config_window_fits_a_laptop_screen_scaled(programdata, laptop, tmp_path):
    for scale in ("1.25", "1.5"):
        env = dict(laptop.env, QT_SCALE_FACTOR=scale)
        window = start(laptop, tmp_path, "--config", env=env)
        try:
            w = laptop.wait(lambda: laptop.window(CONFIG), "no window")
            time.sleep(0.5)
            x, y, width, height = laptop.geometry(w)
            assert x >= 0 and y >= 0 and x + width <= 1366 and y + height <= 768, (x, y, width,
                                                                                    height)
            shot(laptop, tmp_path, f"janela-{scale}")
            laptop.keys(w, "ctrl+Tab")  # the reminders tab, the longer one
            shot(laptop, tmp_path, f"janela-{scale}-lembretes")
        finally:
            stop_process(window)
