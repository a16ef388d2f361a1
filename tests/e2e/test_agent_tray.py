"""tervane-agent on a desktop: the tray agent docked in a real XEmbed tray runs its cycles
against the sandbox banks and shows their state by colour; the --config window saves what
the next cycle uses."""
import fcntl
import json
import subprocess

import core
import erp
from banks import bank_certs, banks  # noqa: F401
from conftest import program, stop_process
from core import C6, INTER
from desktop import desktop  # noqa: F401

GREEN, RED = (50, 160, 80), (200, 60, 60)


def start(desktop, tmp_path, *args):
    return subprocess.Popen([program("tervane-agent"), *args], cwd=tmp_path, env=desktop.env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)


def log(data):
    f = data / "tervane_agent.log"
    return f.read_text(encoding="utf-8") if f.exists() else ""


def test_tray_agent_docks_runs_its_cycles_and_colours_its_icon(erp_db, banks, programdata,
                                                               desktop, tmp_path):
    core.limpar(erp_db)
    core.contas_padrao(erp_db, banks.certs)
    core.boleto(erp_db, 1, C6, BOL_VALOR_DOCUMENTO="100.00")
    core.boleto(erp_db, 2, INTER, BOL_VALOR_DOCUMENTO="80.00")
    core.clientes(programdata, [core.cliente(erp_db)])
    (programdata / "agent.json").write_text(json.dumps({"intervalo": 1}), encoding="utf-8")

    agent = start(desktop, tmp_path)
    try:
        box = desktop.wait(lambda: desktop.docked("tervane-agent"), "icon not docked")
        desktop.wait(lambda: core.emitidos(erp_db) == {(1, 1), (1, 2)}, log(programdata), 90)
        desktop.wait(lambda: desktop.colours(box).get(GREEN, 0) > 20, "icon not green")
        assert " Tervane Agent iniciado. exe=" in log(programdata)
        assert "[EMITIR][loja]" in log(programdata)

        # A broken client list fails the next cycle: red, until a cycle completes again.
        (programdata / "clientes.json").write_text("[{", encoding="utf-8")
        desktop.wait(lambda: desktop.colours(box).get(RED, 0) > 20, "icon not red")
        assert desktop.colours(box).get(GREEN, 0) == 0
        core.clientes(programdata, [core.cliente(erp_db)])
        desktop.wait(lambda: desktop.colours(box).get(GREEN, 0) > 20, "icon not green again")
        assert agent.poll() is None

        desktop.menu(box, "Up", "Return")  # "Sair", the last item
        assert agent.wait(timeout=10) == 0
        assert desktop.docked("tervane-agent") is None
    finally:
        stop_process(agent)


def test_config_window_saves_what_the_service_then_uses(erp_db, banks, programdata, desktop,
                                                        tmp_path):
    core.limpar(erp_db)
    core.contas_padrao(erp_db, banks.certs)
    core.boleto(erp_db, 3, C6, BOL_VALOR_DOCUMENTO="50.00")
    core.clientes(programdata, [core.cliente("/nao/existe/DADOS.FDB")])

    window = start(desktop, tmp_path, "--config")
    try:
        w = desktop.wait(lambda: desktop.window("Tervane Agent — Configuração"), "no window")
        # From "Nome do cliente" two fields down to "Base .FDB"; Enter saves.
        desktop.keys(w, "Tab", "Tab", "ctrl+a")
        desktop.type(w, erp_db)
        desktop.keys(w, "Tab", "Tab", "Tab", "Tab", "ctrl+a")
        desktop.type(w, "1")  # the interval field
        desktop.keys(w, "Return")
        box = desktop.wait(lambda: desktop.window("Tervane Agent"), "no message")
        saved = json.loads((programdata / "clientes.json").read_text(encoding="utf-8"))
        assert saved[0]["database"] == erp_db
        assert saved[0]["bancos"] == ["336", "077"]
        assert erp.PASSWORD not in (programdata / "clientes.json").read_text(encoding="utf-8")
        assert json.loads((programdata / "agent.json").read_text())["intervalo"] == 1
        desktop.keys(box, "Return")  # closing the message ends the process
        assert window.wait(timeout=20) == 0
    finally:
        stop_process(window)

    service = subprocess.Popen([program("tervane-agent"), "--service"], cwd=tmp_path,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        desktop.wait(lambda: core.emitidos(erp_db) == {(1, 3)}, log(programdata), 90)
    finally:
        stop_process(service)


def test_panel_shows_the_service_state_a_new_summary_and_a_dry_test(programdata, desktop,
                                                                     tmp_path):
    core.clientes(programdata, [])
    resumo = programdata / "lembretes_resumo.txt"
    resumo.write_text("de ontem\n", encoding="utf-8")
    panel = start(desktop, tmp_path, "--painel")
    try:
        box = desktop.wait(lambda: desktop.docked("tervane-agent"), "icon not docked")
        # A run started from the panel writes its summary: the next poll shows it once.
        resumo.write_text("Lembretes: 3 email(s), 2 WhatsApp", encoding="utf-8")
        # No service manager here: an error state, red like every state but running.
        desktop.wait(lambda: desktop.colours(box).get(RED, 0) > 20, "icon not red")

        desktop.menu(box, "Down", "Down", "Down", "Return")  # "Testar (dry-run)"
        desktop.wait(lambda: desktop.window("Teste \\(dry-run, não grava\\)"), "no dry test")
        desktop.wait(lambda: len(desktop.balloons("tervane-agent", box)) == 1,
                     "no summary notification", 25)

        desktop.menu(box, "Up", "Return")  # "Sair (fecha só o ícone; serviço continua)"
        assert panel.wait(timeout=10) == 0
        assert desktop.docked("tervane-agent") is None
    finally:
        stop_process(panel)


def test_panel_reminder_trigger_tells_the_runs_outcome_skips_included(erp_db, programdata,
                                                                      desktop, tmp_path):
    core.limpar(erp_db)
    lembretes = {"ativo": True, "desde": "2020-01-01", "canais": ["email"],
                 "email": {"modo": "vm_email", "host": "127.0.0.1", "porta": 1}}
    core.clientes(programdata, [
        core.cliente(erp_db, nome="Loja Centro", lembretes=lembretes),
        core.cliente(erp_db, nome="Loja Norte", lembretes=dict(lembretes, ativo=False))])
    # A real run leaves the base's reminder lock file; its summary is old news to the panel.
    primeiro = subprocess.run([program("tervane-lembretes"), "--cliente", "Loja Centro",
                               "--force"], env=desktop.env, capture_output=True, text=True)
    assert primeiro.returncode == 0, primeiro.stderr
    [trava] = [f for f in programdata.glob("lembretes_*.lock")
               if f.name != "lembretes_envio.lock"]
    resumo = programdata / "lembretes_resumo.txt"
    panel = start(desktop, tmp_path, "--painel")
    try:
        box = desktop.wait(lambda: desktop.docked("tervane-agent"), "icon not docked")
        balloons = lambda: desktop.balloons("tervane-agent", box)  # noqa: E731
        with open(trava, "a") as f:
            # Another run holds the base of Loja Centro.
            fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
            desktop.menu(box, "Down", "Down", "Down", "Down", "Return")  # "Enviar lembretes agora"
            disparo = desktop.wait(balloons, "no notification of the start")
            desktop.wait(lambda: "Loja Norte" in resumo.read_text(encoding="utf-8"),
                         "the run left no outcome", 60)
        texto = resumo.read_text(encoding="utf-8")
        assert texto.split(" | ", 1)[1] == (
            "Loja Centro: outra execucao esta trabalhando nesta base agora — pulando este cliente"
            "\nLoja Norte: desativado (clientes.json)"), texto
        # Each notification is a balloon of its own: the outcome's comes after the start's.
        desktop.wait(lambda: balloons() - disparo, "no notification of the outcome", 40)
    finally:
        stop_process(panel)
