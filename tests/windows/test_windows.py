"""The Windows build as a shop's machine has it, under wine, in a throwaway wine prefix of its
own: no Z: drive (the Linux root stays out of sight, so no Linux CA file can be found), the
programs in C:, the stand-ins' CAs in the Windows ROOT certificate store, and the agent run by
the Service Control Manager.

  TERVANE_WINDOWS_BIN=<Windows build>/bin  /usr/bin/python3 -m pytest tests/windows
"""
import hashlib
import json
import os
import shutil
import ssl
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from banks import Bank, make_certs as bank_certs  # noqa: E402
from mailservers import SmtpStandIn, make_certs as mail_certs  # noqa: E402

BIN = Path(os.environ.get("TERVANE_WINDOWS_BIN", ROOT / "build" / "windows" / "build" / "bin"))
PREFIX = ROOT / "build" / "windows" / "wine-maquina"
ROOT_STORE = r"HKLM\Software\Microsoft\SystemCertificates\Root\Certificates"
PROGRAMS = ["tervane-agent.exe", "bank-probe.exe", "notify-probe.exe", "libcurl-x64.dll"]


def esperar(condicao, segundos, o_que):
    deadline = time.monotonic() + segundos
    while not condicao():
        assert time.monotonic() < deadline, o_que
        time.sleep(0.2)


class Wine:
    def __init__(self, prefix):
        self.prefix = prefix
        self.env = dict(os.environ, WINEPREFIX=str(prefix), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.c = prefix / "drive_c"

    def run(self, *args, timeout=60):
        # Files, not pipes: wine's own helper processes (the desktop of a graphical program)
        # outlive the program with its handles and would keep a pipe open.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            p = subprocess.run(["wine", *args], env=self.env, cwd=self.c, stdout=out,
                               stderr=err, timeout=timeout)
            texto = []
            for f in (out, err):
                f.seek(0)
                texto.append(f.read().decode("utf-8", errors="replace").replace("\r\n", "\n"))
        return subprocess.CompletedProcess(p.args, p.returncode, *texto)

    def probe(self, *args):
        r = self.run(*args)
        assert r.stdout.strip(), r.stderr
        return json.loads(r.stdout.strip().splitlines()[-1])

    def trust(self, pem_file):
        """The CA in the machine's ROOT store, as the registry keeps it: a serialized
        certificate element under its SHA-1 thumbprint."""
        der = ssl.PEM_cert_to_DER_cert(Path(pem_file).read_text())
        thumb = hashlib.sha1(der).hexdigest().upper()
        blob = struct.pack("<III", 32, 1, len(der)) + der  # CERT_CERT_PROP_ID
        reg = self.c / f"ca-{thumb}.reg"
        reg.write_text("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\SystemCertificates"
                       f"\\Root\\Certificates\\{thumb}]\n\"Blob\"=hex:"
                       + ",".join(f"{b:02x}" for b in blob) + "\n\n")
        r = self.run("regedit", "/S", f"C:\\{reg.name}")
        assert r.returncode == 0, r.stderr
        return thumb

    def distrust(self, thumb):
        r = self.run("reg", "delete", f"{ROOT_STORE}\\{thumb}", "/f")
        assert r.returncode == 0, r.stderr

    def sc(self, *args):
        return self.run("sc", *args)

    def sc_delete(self, nome):
        # Under load wine's service manager now and then refuses a delete just after a stop,
        # with no message; a second try a moment later tells that apart from a real refusal.
        r = self.sc("delete", nome)
        if r.returncode != 0:
            time.sleep(1)
            r = self.sc("delete", nome)
        return r


@pytest.fixture(scope="module")
def wine():
    shutil.rmtree(PREFIX, ignore_errors=True)
    w = Wine(PREFIX)
    subprocess.run(["wineboot", "-i"], env=w.env, capture_output=True, timeout=300, check=True)
    # Services end 3 s after the last client process unless a server stays up.
    server = subprocess.Popen(["wineserver", "-p", "-f"], env=w.env)
    (PREFIX / "dosdevices" / "z:").unlink()
    dest = w.c / "t" / "bin"
    dest.mkdir(parents=True)
    for name in PROGRAMS:
        shutil.copy2(BIN / name, dest / name)
    yield w
    subprocess.run(["wineserver", "-k"], env=w.env, capture_output=True)
    server.wait(timeout=30)
    shutil.rmtree(PREFIX, ignore_errors=True)


def test_the_agent_is_a_graphical_program_and_the_tools_console_ones():
    def subsystem(exe):
        out = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", str(BIN / exe)],
                             capture_output=True, text=True, check=True).stdout
        return next(ln.split("(")[-1].rstrip(")") for ln in out.splitlines()
                    if ln.startswith("Subsystem"))

    assert subsystem("tervane-agent.exe") == "Windows GUI"
    for exe in ("tervane-core.exe", "tervane-lembretes.exe", "email-notificador.exe",
                "wa-notificador.exe"):
        assert subsystem(exe) == "Windows CUI", exe


def test_the_agents_console_modes_still_print(wine):
    r = wine.run(r"C:\t\bin\tervane-agent.exe", "--lembretes")
    assert r.returncode == 1
    assert r.stderr.strip() == ("nenhum cliente configurado em "
                                r"C:\ProgramData\Velmora\TervaneAgent\clientes.json "
                                "(crie-o com: tervane-agent --config)")


def test_bank_and_smtp_tls_trust_the_windows_store_and_nothing_else(wine, tmp_path):
    bcerts = bank_certs(tmp_path / "bank-certs")
    mcerts = mail_certs(tmp_path / "mail-certs")
    certs = wine.c / "t" / "certs"
    certs.mkdir(parents=True, exist_ok=True)
    for f in ("c6-client.crt", "c6-client.key"):
        shutil.copy2(bcerts / f, certs / f)
    data = wine.c / "t" / "data"
    data.mkdir(parents=True, exist_ok=True)
    (data / "ajustes.json").write_text("{}", encoding="utf-8")  # no CA_BUNDLE
    password = "S3nh@-secreta"
    (tmp_path / "smtp").mkdir()
    bank = Bank("c6", tmp_path / "bank", bcerts)
    try:
        smtp = SmtpStandIn(tmp_path / "smtp", certs=mcerts, user="relay-user", password=password)
    except Exception:
        bank.stop()
        raise
    try:
        (data / "email.env").write_text(
            f"SMTP_HOST=127.0.0.1\nSMTP_PORT={smtp.port}\nSMTP_USER=relay-user\n"
            f"SMTP_PASS={password}\nSMTP_FROM=cobranca@velmora.com.br\n", encoding="utf-8")
        (data / "spec.json").write_text(json.dumps(
            {"from": ["Velmora", "cobranca@velmora.com.br"], "to": [["Ana", "ana@example.com"]],
             "subject": "teste", "texto": "Ola\n"}), encoding="utf-8")

        def token():
            return wine.probe(r"C:\t\bin\bank-probe.exe", r"C:\t\data", "c6", bank.url,
                              r"C:\t\certs\c6-client.crt", r"C:\t\certs\c6-client.key")

        def mail():
            return wine.probe(r"C:\t\bin\notify-probe.exe", "smtp", r"C:\t\data",
                              r"C:\t\data\spec.json")

        cas = [wine.trust(bcerts / "ca.crt"), wine.trust(mcerts / "ca.pem")]
        assert token() == {"ok": True, "info": "expira em 600 s"}
        r = mail()
        assert r["ok"], r
        [got] = smtp.messages()
        assert got["tls"] is True
        for thumb in cas:
            wine.distrust(thumb)
        r = token()
        assert not r["ok"]
        assert "SSL certificate problem: self-signed certificate in certificate chain" in r["info"]
        assert r["info"].startswith(f"POST {bank.url}/v1/auth/: ")
        r = mail()
        assert not r["ok"]
        assert "SSL certificate problem" in r["info"], r
        assert len(smtp.messages()) == 1
    finally:
        bank.stop()
        smtp.stop()


def test_the_service_control_manager_runs_and_stops_the_agent(wine):
    data = wine.c / "ProgramData" / "Velmora" / "TervaneAgent"
    data.mkdir(parents=True, exist_ok=True)
    (data / "clientes.json").write_text(
        '[{"nome": "Loja Teste", "host": "127.0.0.1", "database": "C:\\\\ERP\\\\DADOS.FDB"}]',
        encoding="utf-8")
    (data / "agent.json").write_text('{"intervalo": 600}', encoding="utf-8")
    saida = data / "servico_saida.log"
    # Already at its 5 MB: the service's first line goes to a new file.
    cheio = ("x" * 99 + "\n") * (5 * 1024 * 1024 // 100 + 1)
    saida.write_text(cheio, encoding="utf-8")
    (data / "servico_saida.1.log").unlink(missing_ok=True)
    r = wine.sc("create", "TervaneAgent", "binPath=", r"C:\t\bin\tervane-agent.exe --service",
                "start=", "demand")
    assert r.returncode == 0, r.stdout + r.stderr
    try:
        t0 = time.monotonic()
        r = wine.sc("start", "TervaneAgent")
        assert r.returncode == 0, r.stdout + r.stderr
        assert "RUNNING" in wine.sc("query", "TervaneAgent").stdout
        assert time.monotonic() - t0 < 8
        # The cycle's outcome, as its console output, captured by the service itself.
        deadline = time.monotonic() + 60
        while "fbclient.dll" not in (saida.read_text(encoding="utf-8", errors="replace")
                                     if saida.exists() else ""):
            assert time.monotonic() < deadline, "no cycle in servico_saida.log"
            time.sleep(0.2)
        texto = saida.read_text(encoding="utf-8")
        assert (data / "servico_saida.1.log").read_text(encoding="utf-8") == cheio
        assert ("Tervane Agent SERVICE (headless). exe=C:\\t\\bin "
                "data=C:\\ProgramData\\Velmora\\TervaneAgent") in texto
        # The client's name, the short line for the user, then the loader's own text.
        assert ("[ERRO] [Loja Teste] biblioteca cliente do Firebird ausente ou inválida (C:\\Program "
                "Files\\Firebird\\Firebird_5_0\\fbclient.dll) — não foi possível carregar a "
                "biblioteca") in texto

        # The panel's "Rodar ciclo agora (reinicia o serviço)" without NSSM: the command it
        # runs elevated.
        r = wine.run("cmd.exe", "/c", "net stop TervaneAgent & net start TervaneAgent")
        assert r.returncode == 0, r.stdout + r.stderr
        assert "RUNNING" in wine.sc("query", "TervaneAgent").stdout
        esperar(lambda: saida.read_text(encoding="utf-8").count(
            "Tervane Agent SERVICE (headless).") == 2, 30, "not started again")
        assert saida.read_text(encoding="utf-8").count("Tervane Agent SERVICE parado.") == 1

        # The loop is in its 600 s pause: a stop ends it at once.
        t0 = time.monotonic()
        r = wine.sc("stop", "TervaneAgent")
        assert r.returncode == 0, r.stdout + r.stderr
        while "STOPPED" not in wine.sc("query", "TervaneAgent").stdout:
            assert time.monotonic() - t0 < 5, "the service did not stop"
            time.sleep(0.1)
        assert saida.read_text(encoding="utf-8").endswith("Tervane Agent SERVICE parado.\n")
    finally:
        r = wine.sc_delete("TervaneAgent")
    assert r.returncode == 0, r.stdout + r.stderr
    assert "RUNNING" not in wine.sc("query", "TervaneAgent").stdout
    assert "STOPPED" not in wine.sc("query", "TervaneAgent").stdout


def test_the_service_loads_no_library_from_an_agent_json_everyone_can_change(wine):
    """Wine shows a file's Linux mode as its rights: one every account may write is Everyone's,
    and the service takes no library from it, saying so where the panel looks."""
    data = wine.c / "ProgramData" / "Velmora" / "TervaneAgent"
    data.mkdir(parents=True, exist_ok=True)
    (data / "clientes.json").write_text(
        '[{"nome": "Loja Teste", "host": "127.0.0.1", "database": "C:\\\\ERP\\\\DADOS.FDB"}]',
        encoding="utf-8")
    cfg = data / "agent.json"
    # A real DLL: loaded, it would fail as no Firebird client.
    cfg.write_text(json.dumps({"intervalo": 600, "fbclient": "C:\\t\\bin\\libcurl-x64.dll"}),
                   encoding="utf-8")
    cfg.chmod(0o666)
    saida = data / "servico_saida.log"
    saida.unlink(missing_ok=True)
    aviso = data / "certificados_aviso.txt"
    aviso.unlink(missing_ok=True)
    r = wine.sc("create", "TervaneAgent", "binPath=", r"C:\t\bin\tervane-agent.exe --service",
                "start=", "demand")
    assert r.returncode == 0, r.stdout + r.stderr
    try:
        assert wine.sc("start", "TervaneAgent").returncode == 0
        esperar(lambda: aviso.exists(), 60, "no refusal for the panel")
        arquivo = r"C:\ProgramData\Velmora\TervaneAgent\agent.json"
        linha = (f"{arquivo}: o serviço não usa a biblioteca fbclient deste arquivo, porque "
                 "outras contas além dos administradores podem alterá-lo (Everyone). Para "
                 f'corrigir, como administrador: icacls "{arquivo}" /setowner *S-1-5-32-544 && '
                 f'icacls "{arquivo}" /reset && icacls "{arquivo}" /inheritance:r '
                 "/grant:r *S-1-5-32-544:F *S-1-5-18:F *S-1-5-32-545:RX")
        assert aviso.read_text(encoding="utf-8") == linha
        texto = saida.read_text(encoding="utf-8")
        assert linha in texto.splitlines()  # said at start
        assert "[ERRO] [Loja Teste] " + linha[:150] in texto
        assert "fb_get_master_interface" not in texto  # nothing was loaded
        wine.sc("stop", "TervaneAgent")
        esperar(lambda: "STOPPED" in wine.sc("query", "TervaneAgent").stdout, 10, "not stopped")
    finally:
        wine.sc_delete("TervaneAgent")
        cfg.chmod(0o644)
        cfg.unlink()


SETUP = Path(os.environ.get("TERVANE_WINDOWS_SETUP",
                            ROOT / "build" / "windows" / "TervaneAgent-setup.exe"))
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
UNINST_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TervaneAgent"


def assert_rights_commands(relato):
    """What the installer ran on the data folder and its settings, each with its status: wine's
    icacls answers 0 and changes nothing, so the commands are what can be checked here."""
    pasta = r"C:\ProgramData\Velmora\TervaneAgent"
    linhas = relato.splitlines()
    assert f'icacls "{pasta}" /grant *S-1-5-32-545:(OI)(CI)M: 0' in linhas, relato
    for nome in ("clientes.json", "ajustes.json"):
        f = f"{pasta}\\{nome}"
        feitos = [f'icacls "{f}" {comando}: 0' for comando in (
            "/setowner *S-1-5-32-544", "/reset",
            "/inheritance:r /grant:r *S-1-5-32-544:F *S-1-5-18:F *S-1-5-32-545:RX")]
        assert [ln for ln in linhas if ln in feitos] == feitos, relato  # in this order
    for nome in ("agent.json", "email.env"):
        assert (f"{nome}: ainda nao existe (a janela de configuracao grava-o so para "
                "administradores)") in linhas, relato


def test_silent_install_runs_the_service_and_uninstall_keeps_the_data(wine):
    programas = wine.c / "Program Files" / "Velmora" / "TervaneAgent"
    data = wine.c / "ProgramData" / "Velmora" / "TervaneAgent"
    staged = sorted(p.name for p in (ROOT / "build" / "windows" / "pacote" / "programas").iterdir())
    assert "tervane-agent.exe" in staged and "libcurl-x64.dll" in staged
    data.mkdir(parents=True, exist_ok=True)
    (data / "clientes.json").write_text(
        '[{"nome": "Loja Teste", "host": "127.0.0.1", "database": "C:\\\\ERP\\\\DADOS.FDB"}]',
        encoding="utf-8")
    (data / "ajustes.json").write_text("{}", encoding="utf-8")
    saida = data / "servico_saida.log"
    saida.unlink(missing_ok=True)
    shutil.copy2(SETUP, wine.c / SETUP.name)

    t0 = time.monotonic()
    r = wine.run(f"C:\\{SETUP.name}", "/S", timeout=120)
    print(f"install: {time.monotonic() - t0:.1f} s")
    assert r.returncode == 0, r.stdout + r.stderr
    assert sorted(p.name for p in programas.iterdir()) == sorted(staged + ["uninstall.exe"])
    assert wine.run("reg", "query", RUN_KEY, "/v", "TervaneAgent").stdout.split("REG_SZ")[-1] \
        .strip() == r'"C:\Program Files\Velmora\TervaneAgent\tervane-agent.exe" --painel'
    uninst = wine.run("reg", "query", UNINST_KEY).stdout
    assert r'"C:\Program Files\Velmora\TervaneAgent\uninstall.exe" /S' in uninst
    svc = wine.run("reg", "query", r"HKLM\System\CurrentControlSet\Services\TervaneAgent").stdout
    assert r'"C:\Program Files\Velmora\TervaneAgent\tervane-agent.exe" --service' in svc
    assert "Start    REG_DWORD    0x2" in svc  # automatic
    relato = (data / "instalacao.log").read_text(encoding="utf-8")
    assert ("fbclient.dll nao encontrado em C:\\Program Files\\Velmora\\TervaneAgent nem em "
            "C:\\Program Files\\Firebird\\Firebird_5_0\\fbclient.dll. Instale o cliente "
            "Firebird 5 de 64 bits") in relato
    for linha in ("servico TervaneAgent: 0", "reinicio apos falha: 0", "servico iniciado: 0"):
        assert linha in relato, relato
    assert_rights_commands(relato)

    # Started by the installer through the SCM: its first cycle in servico_saida.log.
    assert "RUNNING" in wine.sc("query", "TervaneAgent").stdout
    esperar(lambda: saida.exists() and "fbclient.dll" in saida.read_text(errors="replace"), 60,
            "no cycle in servico_saida.log")
    assert ("Tervane Agent SERVICE (headless). exe=C:\\Program Files\\Velmora\\TervaneAgent "
            "data=C:\\ProgramData\\Velmora\\TervaneAgent") in saida.read_text(encoding="utf-8")

    # An update is the same installer again: the service stopped, the programs replaced, the
    # service started anew.
    r = wine.run(f"C:\\{SETUP.name}", "/S", timeout=120)
    assert r.returncode == 0, r.stdout + r.stderr
    assert "RUNNING" in wine.sc("query", "TervaneAgent").stdout
    esperar(lambda: saida.read_text(encoding="utf-8").count(
        "Tervane Agent SERVICE (headless).") == 2, 60, "not started again by the update")
    assert saida.read_text(encoding="utf-8").count("Tervane Agent SERVICE parado.") == 1
    assert "servico iniciado: 0" in (data / "instalacao.log").read_text(encoding="utf-8")
    assert_rights_commands((data / "instalacao.log").read_text(encoding="utf-8"))

    # The uninstaller runs from a copy of itself and returns at once; its work ends when the
    # uninstall key is gone.
    t0 = time.monotonic()
    r = wine.run(r"C:\Program Files\Velmora\TervaneAgent\uninstall.exe", "/S")
    assert r.returncode == 0, r.stdout + r.stderr
    esperar(lambda: wine.run("reg", "query", UNINST_KEY).returncode != 0, 60,
            "uninstall did not finish")
    print(f"uninstall: {time.monotonic() - t0:.1f} s")
    assert not programas.exists()
    assert wine.run("reg", "query", RUN_KEY, "/v", "TervaneAgent").returncode != 0
    assert "SERVICE_NAME" not in wine.sc("query", "TervaneAgent").stdout
    assert saida.read_text(encoding="utf-8").endswith("Tervane Agent SERVICE parado.\n")
    assert {"clientes.json", "instalacao.log", "servico_saida.log",
            "tervane_agent.log"} <= {p.name for p in data.iterdir()}
