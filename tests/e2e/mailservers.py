"""Local SMTP relays (sandbox/smtp_server.py) and the notify-probe program that submits to them."""
import email
import email.policy
import json
import selectors
import subprocess
from pathlib import Path

import pytest

from conftest import ROOT, program, stop_process

SERVER = ROOT / "sandbox" / "smtp_server.py"
PYTHON = "/usr/bin/python3"


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True)


def make_certs(folder, names=("DNS:localhost", "IP:127.0.0.1"), days=2):
    """A throwaway CA (ca.pem) and a server certificate for `names` (cert.pem, key.pem), valid
    from now for `days` days."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    _openssl("req", "-x509", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key",
             "-out", "ca.pem", "-days", str(days), "-subj", "/CN=Tervane Mail Test CA",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    _openssl("req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem",
             "-out", "cert.csr", "-subj", "/CN=sandbox smtp", cwd=folder)
    (folder / "cert.ext").write_text(
        "basicConstraints=critical,CA:FALSE\nsubjectAltName=" + ",".join(names) + "\n")
    _openssl("x509", "-req", "-in", "cert.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-CAcreateserial", "-days", str(days), "-sha256", "-extfile", "cert.ext",
             "-out", "cert.pem", cwd=folder)
    return folder


class SmtpStandIn:
    """One running sandbox relay; messages() reads what it accepted."""

    def __init__(self, folder, certs=None, user=None, password=None, mechs=None,
                 refuse_rcpt=(), drop_at_quit=False, plain=False, echo_auth=False, data_delay=0,
                 quit_delay=0, drop_in_data=False, drop_after_data=False, smtputf8=False):
        self.out = Path(folder) / "received"
        self.log = Path(folder) / "smtp_server.log"
        cmd = [PYTHON, str(SERVER), "--out", str(self.out)]
        if certs:
            cmd += ["--cert", str(certs / "cert.pem"), "--key", str(certs / "key.pem")]
        if user:
            cmd += ["--user", user, "--password", password]
        if mechs:
            cmd += ["--mechs", mechs]
        for r in refuse_rcpt:
            cmd += ["--refuse-rcpt", r]
        if drop_at_quit:
            cmd.append("--drop-at-quit")
        if plain:
            cmd.append("--plain")
        if echo_auth:
            cmd.append("--echo-auth")
        if data_delay:
            cmd += ["--data-delay", str(data_delay)]
        if quit_delay:
            cmd += ["--quit-delay", str(quit_delay)]
        if drop_in_data:
            cmd.append("--drop-in-data")
        if drop_after_data:
            cmd.append("--drop-after-data")
        if smtputf8:
            cmd.append("--smtputf8")
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=self.log.open("wb"),
                                     text=True)
        sel = selectors.DefaultSelector()
        sel.register(self.proc.stdout, selectors.EVENT_READ)
        if not sel.select(timeout=30):
            self.stop()
            raise RuntimeError(f"SMTP stand-in did not start:\n{self.log.read_text()}")
        line = self.proc.stdout.readline().split()
        if not line or line[0] != "ready":
            self.stop()
            raise RuntimeError(f"SMTP stand-in failed:\n{self.log.read_text()}")
        self.port = int(line[1])

    def messages(self):
        out = []
        for meta in sorted(self.out.glob("*.json")):
            m = json.loads(meta.read_text(encoding="utf-8"))
            m["raw"] = meta.with_suffix(".eml").read_bytes()
            m["msg"] = email.message_from_bytes(m["raw"], policy=email.policy.default)
            out.append(m)
        return out

    def stop(self):
        stop_process(self.proc)
        if self.proc.returncode not in (0, -15):
            print(self.log.read_text(errors="replace"))


@pytest.fixture(scope="session")
def mail_certs(tmp_path_factory):
    return make_certs(tmp_path_factory.mktemp("mailcerts"))


@pytest.fixture
def smtp_server(tmp_path):
    """Starts relays on free ports: smtp_server(certs=..., user=..., ...)."""
    started = []

    def start(**opts):
        folder = tmp_path / f"smtp{len(started)}"
        folder.mkdir()
        s = SmtpStandIn(folder, **opts)
        started.append(s)
        return s

    yield start
    for s in started:
        s.stop()


def write_settings(data_dir, env_lines, ca_bundle=None):
    """email.env from lines, ajustes.json with CA_BUNDLE when given."""
    data_dir = Path(data_dir)
    data_dir.mkdir(parents=True, exist_ok=True)
    (data_dir / "email.env").write_text("".join(l + "\n" for l in env_lines), encoding="utf-8")
    ajustes = {"CA_BUNDLE": str(ca_bundle)} if ca_bundle else {}
    (data_dir / "ajustes.json").write_text(json.dumps(ajustes), encoding="utf-8")


def env_for(server, user="relay-user", password="S3nh@-secreta", starttls=None, host="127.0.0.1",
            sender="cobranca@velmora.com.br"):
    lines = [f"SMTP_HOST={host}", f"SMTP_PORT={server.port}", f"SMTP_USER={user}",
             f"SMTP_PASS={password}", f"SMTP_FROM={sender}"]
    if starttls is not None:
        lines.append(f"SMTP_STARTTLS={starttls}")
    return lines


def write_spec(folder, spec):
    path = Path(folder) / "spec.json"
    path.write_text(json.dumps(spec, ensure_ascii=False), encoding="utf-8")
    return path


def probe(*args, env=None, timeout=120):
    return subprocess.run([program("notify-probe"), *map(str, args)], capture_output=True,
                          timeout=timeout, env=env)


def smtp_send(data_dir, spec):
    """Submits the message of `spec` through data_dir/email.env; the probe's {ok, info}."""
    r = probe("smtp", data_dir, write_spec(data_dir, spec))
    assert r.returncode == 0, r.stderr.decode(errors="replace")
    return json.loads(r.stdout)


def build_mime(folder, spec, env=None):
    """The bytes the MIME writer makes for `spec`, parsed, and the raw bytes."""
    r = probe("mime", write_spec(folder, spec), env=env)
    assert r.returncode == 0, r.stderr.decode(errors="replace")
    return email.message_from_bytes(r.stdout, policy=email.policy.default), r.stdout
