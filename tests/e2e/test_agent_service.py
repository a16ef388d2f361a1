"""tervane-agent run as a person would: the headless service and the one-shot modes."""
import json
import os
import re
import subprocess
import time
from pathlib import Path

import pytest

from conftest import program

START = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d Tervane Agent SERVICE \(headless\)\. "
                   r"exe=(.+) data=(.+) fbclient=(.+)$", re.M)


@pytest.fixture
def root(tmp_path):
    """A PROGRAMDATA root with nothing in it yet, as on a fresh machine."""
    r = tmp_path / "programdata"
    r.mkdir()
    return r


def env_for(root, tmp_path):
    env = {k: v for k, v in os.environ.items() if k not in ("ALLUSERSPROFILE", "C6_FBCLIENT")}
    env["PROGRAMDATA"] = str(root)
    env["TEMP"] = str(tmp_path)
    return env


def data_of(root):
    return root / "Velmora" / "TervaneAgent"


def write(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding="utf-8")


def wait_for(check, seconds=20):
    """Polls until check() gives something true; fails after the bound."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        got = check()
        if got:
            return got
        time.sleep(0.1)
    pytest.fail("condition not reached in time")


def log_text(root):
    f = data_of(root) / "tervane_agent.log"
    return f.read_text(encoding="utf-8") if f.exists() else ""


@pytest.fixture
def service(root, tmp_path):
    procs = []

    def start():
        p = subprocess.Popen([program("tervane-agent"), "--service"], env=env_for(root, tmp_path),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=tmp_path)
        procs.append(p)
        return p

    yield start
    for p in procs:
        p.kill()
        p.wait(timeout=10)


def test_service_logs_its_start_line_in_the_data_folder(root, service):
    p = service()
    m = wait_for(lambda: START.search(log_text(root)))
    exe = Path(program("tervane-agent")).parent
    assert m.group(1) == str(exe)
    assert m.group(2) == str(data_of(root))
    assert Path(m.group(3)).name == "libfbclient.so.2"
    assert data_of(root).is_dir()
    assert p.poll() is None


def test_idle_service_maps_neither_the_http_library_nor_qt(root, service):
    # libcurl and its tree of TLS/LDAP/Kerberos libraries come in at the first request only;
    # the PDF, QR Code, SQLite, sodium and crypto libraries at their first call; Qt only with
    # the window module of the graphical modes.
    p = service()
    wait_for(lambda: START.search(log_text(root)))
    time.sleep(0.5)
    maps = Path(f"/proc/{p.pid}/maps").read_text()
    assert "libfmt" in maps  # the reading works: a library the agent does load
    for lib in ["libcurl", "libhpdf", "libqrencode", "libpng", "libsqlite3", "libsodium",
                "libcrypto", "libssl", "libspdlog", "libQt6", "tervane-agent-ui"]:
        assert lib not in maps, lib


def test_the_program_exports_none_of_the_entry_points_it_loads_late():
    # It exports symbols for the window module; a library loaded later (libssl needs libcrypto,
    # libcurl and libharu their own functions) would bind to a stand-in it exported.
    names = subprocess.run(["nm", "-D", "--defined-only", program("tervane-agent")],
                           capture_output=True, text=True, check=True).stdout.split()
    assert "main" in names or any(n.startswith("_ZN7tervane") for n in names)
    late = [n for n in names if re.match(r"(BIO|PEM|X509|EVP|ASN1|sqlite3|HPDF|QRcode|sodium|"
                                         r"crypto|randombytes|curl)_", n)]
    assert late == []


def test_invalid_client_list_fails_each_cycle_and_the_service_goes_on(root, service):
    write(data_of(root) / "agent.json", json.dumps({"intervalo": 1}))
    write(data_of(root) / "clientes.json", '[{"nome": "Loja", ')
    p = service()
    errors = wait_for(lambda: [ln for ln in log_text(root).splitlines() if " [ERRO] " in ln][1:])
    first = [ln for ln in log_text(root).splitlines() if " [ERRO] " in ln][0]
    assert re.match(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[ERRO\] .*clientes\.json: "
                    r"\[json\.exception\.parse_error\.101\] parse error at line 1", first), first
    assert errors
    assert p.poll() is None


def test_invalid_ajustes_stops_the_service_at_start(root, tmp_path):
    write(data_of(root) / "ajustes.json", '{"HOSTS": ')
    r = subprocess.run([program("tervane-agent"), "--service"], env=env_for(root, tmp_path),
                       capture_output=True, text=True, timeout=30, cwd=tmp_path)
    assert r.returncode == 1
    assert str(data_of(root) / "ajustes.json") in r.stderr
    assert not START.search(log_text(root))


def test_one_shot_reminders_end_with_status_1_on_a_bad_client_list(root, tmp_path):
    write(data_of(root) / "clientes.json", "{")
    r = subprocess.run([program("tervane-agent"), "--lembretes"], env=env_for(root, tmp_path),
                       capture_output=True, text=True, timeout=30, cwd=tmp_path)
    assert r.returncode == 1
    assert "clientes.json: [json.exception.parse_error" in r.stderr


def test_smoke_writes_its_result_and_exits_0(root, tmp_path):
    r = subprocess.run([program("tervane-agent"), "--lembretes-smoke"],
                       env=env_for(root, tmp_path), capture_output=True, text=True, timeout=60,
                       cwd=tmp_path)
    assert r.returncode == 0
    result = (data_of(root) / "lembretes_smoke.txt").read_text(encoding="utf-8")
    m = re.match(r"^OK: gera_pdf=(\d+) bytes -> .+\n$", result)
    assert m, result
    assert int(m.group(1)) > 1000  # a real sheet with its QR image, not an empty file
    assert not (data_of(root) / "_smoke.pdf").exists()


def test_service_loads_no_library_named_in_an_agent_json_others_can_change(root, tmp_path):
    """The library of agent.json runs as the service's account: from a file another account can
    change (everyone may write it, or another user owns it) it is not loaded, and the cycle,
    the log and the panel's status say why and how to fix it."""
    marca = tmp_path / "carregada"
    lib = tmp_path / "libplantada.so"
    src = tmp_path / "plantada.c"
    src.write_text('#include <stdio.h>\n__attribute__((constructor)) static void f(void) '
                   f'{{ FILE* m = fopen("{marca}", "w"); if (m) fclose(m); }}\n')
    subprocess.run(["cc", "-shared", "-fPIC", "-o", str(lib), str(src)], check=True)
    data = data_of(root)
    write(data / "clientes.json",
          '[{"nome": "Loja", "host": "127.0.0.1", "database": "/x.fdb", "user": "u", '
          '"password": "p"}]')
    cfg = data / "agent.json"
    write(cfg, json.dumps({"intervalo": 600, "fbclient": str(lib)}))
    aviso = data / "certificados_aviso.txt"

    def aviso_dado():
        return aviso.read_text(encoding="utf-8") if aviso.exists() else None

    def ciclo(publicado):
        log = data / "tervane_agent.log"
        log.unlink(missing_ok=True)
        p = subprocess.Popen([program("tervane-agent"), "--service"], env=env_for(root, tmp_path),
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=tmp_path,
                             text=True)
        try:
            erro = wait_for(lambda: [ln for ln in log_text(root).splitlines()
                                     if "[ERRO][Loja]" in ln])
            wait_for(lambda: aviso_dado() == publicado, 5)
        finally:
            p.kill()
            saida = p.communicate(timeout=10)[0]
        return erro[0], saida

    linha = (f"{cfg}: o serviço não usa a biblioteca fbclient deste arquivo, porque outras "
             "contas além dos administradores podem alterá-lo ({}). Para corrigir, como "
             f'administrador: chown root:root "{cfg}" && chmod 644 "{cfg}"')
    for quem, preparo in [("o grupo root (gid 0), todos os usuários", lambda: cfg.chmod(0o666)),
                          ("o dono, uid 12345", lambda: (cfg.chmod(0o644),
                                                         os.chown(cfg, 12345, 0)))]:
        preparo()
        # The panel shows it as it shows a certificate's warning.
        erro, saida = ciclo(linha.format(quem))
        assert erro.endswith("[ERRO][Loja] " + linha.format(quem)), erro
        assert linha.format(quem) in saida.splitlines()  # said at start too
        assert not marca.exists()

    # Fixed as the line says: the library is the one loaded.
    os.chown(cfg, 0, 0)
    erro, _ = ciclo(None)
    assert marca.exists()
    assert "falta fb_get_master_interface" in erro


def test_a_users_own_run_takes_the_settings_as_they_are(root, tmp_path):
    # It has no more rights than its user: a file others can change is no way up for them.
    f = data_of(root) / "clientes.json"
    write(f, "[]")
    f.chmod(0o666)
    r = subprocess.run([program("tervane-agent"), "--lembretes-dry"], env=env_for(root, tmp_path),
                       capture_output=True, text=True, timeout=30, cwd=tmp_path)
    assert r.returncode == 1
    assert r.stderr.startswith("nenhum cliente configurado em "), r.stderr


LIMITE_LOG = 5 * 1024 * 1024


def test_service_rotates_its_log_and_its_output_at_5_mb(root, tmp_path):
    # As the systemd unit runs it: standard output and error appended to servico_saida.log.
    data = data_of(root)
    write(data / "agent.json", json.dumps({"intervalo": 1}))
    write(data / "clientes.json", "{")
    cheio = ("x" * 99 + "\n") * (LIMITE_LOG // 100 + 1)
    write(data / "tervane_agent.log", cheio)
    write(data / "servico_saida.log", cheio)
    saida = data / "servico_saida.log"
    with open(saida, "ab") as f:
        p = subprocess.Popen([program("tervane-agent"), "--service"], env=env_for(root, tmp_path),
                             stdout=f, stderr=f, cwd=tmp_path)
    try:
        wait_for(lambda: saida.read_text(encoding="utf-8").count("[ERRO]") >= 2)
        p.terminate()
        p.wait(timeout=30)
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
    for nome in ("tervane_agent", "servico_saida"):
        assert (data / f"{nome}.1.log").read_text(encoding="utf-8") == cheio, nome
        novo = (data / f"{nome}.log").read_text(encoding="utf-8").splitlines()
        assert "Tervane Agent SERVICE (headless). exe=" in novo[0], novo[:2]
        assert " [ERRO] " in novo[1], novo[:2]
        assert not (data / f"{nome}.2.log").exists()
