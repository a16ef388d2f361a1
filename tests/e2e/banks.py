"""The bank stand-ins of sandbox/ for end-to-end tests.

`banks` (function scope) starts both stand-ins on free ports with certificates made once per
session, writes ajustes.json into the `programdata` data folder with HOSTS ("H" on
127.0.0.1, "P" on localhost) and CA_BUNDLE pointing at them, and stops them afterwards,
printing their logs when the test failed. Use it with `from banks import banks, bank_certs`.
"""
import json
import ssl
import subprocess
import time
import urllib.error
import urllib.request
from pathlib import Path

import pytest

from conftest import stop_process

ROOT = Path(__file__).resolve().parents[2]
SANDBOX = ROOT / "sandbox"
PYTHON = "/usr/bin/python3"


def make_certs(folder):
    subprocess.run([str(SANDBOX / "make_certs.sh"), str(folder)], check=True,
                   capture_output=True, text=True)
    return Path(folder)


class Bank:
    """One stand-in process: `url`, `url_production`, its control port and request log."""

    def __init__(self, name, folder, certs, *args):
        self.name = name
        folder.mkdir(parents=True, exist_ok=True)
        self.log = folder / f"{name}_requests.log"
        self.output = folder / f"{name}_output.txt"
        port_file = folder / f"{name}.port"
        port_file.unlink(missing_ok=True)  # a restart must not read the last run's ports
        with self.output.open("w") as out:
            self.proc = subprocess.Popen(
                [PYTHON, str(SANDBOX / "bank_sandbox.py"), "--bank", name, "--certs", str(certs),
                 "--port-file", str(port_file), "--state", str(folder / f"{name}_state.json"),
                 "--log", str(self.log), "--exit-with-parent", *args],
                stdout=out, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 15
        while not port_file.exists():
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError(f"{name} stand-in did not start:\n{self.output.read_text()}")
            time.sleep(0.02)
        ports = json.loads(port_file.read_text())
        self.port, self.control_port = ports["port"], ports["control_port"]
        self.url = f"https://127.0.0.1:{self.port}"
        self.url_production = f"https://localhost:{self.port}"

    def control(self, path, payload=None):
        """POST to the control interface (GET when there is no payload); its JSON answer."""
        data = None if payload is None else json.dumps(payload).encode()
        req = urllib.request.Request(f"http://127.0.0.1:{self.control_port}{path}", data=data,
                                     method="GET" if data is None else "POST")
        with urllib.request.urlopen(req, timeout=10) as r:
            return json.loads(r.read())

    def requests(self, method=None, path=None):
        """The requests received so far, from the log, optionally of one method and path."""
        if not self.log.exists():
            return []
        # The stand-in may be halfway through writing its last line: only whole lines count.
        text = self.log.read_text()
        whole = text[:text.rfind("\n") + 1]
        entries = [json.loads(line) for line in whole.splitlines() if line]
        return [e for e in entries if "method" in e and (method is None or e["method"] == method)
                and (path is None or e["path"] == path)]

    def logs(self):
        parts = []
        for f in (self.output, self.log):
            if f.exists():
                parts.append(f"--- {f}\n{f.read_text()}")
        return "\n".join(parts)

    def stop(self):
        stop_process(self.proc)


class Banks:
    """Both stand-ins sharing one set of certificates."""

    def __init__(self, folder, certs):
        self.certs = Path(certs)
        self.c6 = Bank("c6", Path(folder), self.certs)
        try:
            self.inter = Bank("inter", Path(folder), self.certs)
        except Exception:
            self.c6.stop()
            raise

    def ajustes(self):
        return {"HOSTS": {"336": {"H": self.c6.url, "P": self.c6.url_production},
                          "077": {"H": self.inter.url, "P": self.inter.url_production}},
                "CA_BUNDLE": str(self.certs / "ca.crt")}

    def write_ajustes(self, data_dir, **extra):
        """ajustes.json in the data folder, keeping any other settings already there."""
        path = Path(data_dir) / "ajustes.json"
        current = json.loads(path.read_text(encoding="utf-8")) if path.exists() else {}
        current.update(self.ajustes(), **extra)
        path.write_text(json.dumps(current, indent=2), encoding="utf-8")

    def client_files(self, bank):
        """(certificate, key) of the client certificate for "336" or "077"."""
        name = "inter-client" if bank == "077" else "c6-client"
        return str(self.certs / f"{name}.crt"), str(self.certs / f"{name}.key")

    def client_context(self, bank="336", untrusted=False):
        """A Python TLS client context that trusts the sandbox CA, for tests that talk to
        the stand-ins directly."""
        ctx = ssl.create_default_context(cafile=str(self.certs / "ca.crt"))
        if untrusted:
            ctx.load_cert_chain(self.certs / "untrusted-client.crt",
                                self.certs / "untrusted-client.key")
        else:
            ctx.load_cert_chain(*self.client_files(bank))
        return ctx

    def logs(self):
        return self.c6.logs() + "\n" + self.inter.logs()

    def stop(self):
        self.c6.stop()
        self.inter.stop()


@pytest.fixture(scope="session")
def bank_certs(tmp_path_factory):
    return make_certs(tmp_path_factory.mktemp("bank-certs"))


@pytest.fixture
def banks(programdata, bank_certs, tmp_path, request):
    b = Banks(tmp_path / "banks", bank_certs)
    b.write_ajustes(programdata)
    failed = request.session.testsfailed
    yield b
    if request.session.testsfailed > failed:
        print(b.logs())
    b.stop()


def call(url, ctx, method="GET", body=None, form=None, token=None, timeout=10):
    """One HTTPS request; (status, text), error statuses included."""
    headers = {}
    data = None
    if form is not None:
        data = "&".join(f"{k}={v}" for k, v in form.items()).encode()
        headers["Content-Type"] = "application/x-www-form-urlencoded"
    elif body is not None:
        data = json.dumps(body).encode()
        headers["Content-Type"] = "application/json"
    if token:
        headers["Authorization"] = f"Bearer {token}"
    req = urllib.request.Request(url, data=data, method=method, headers=headers)
    try:
        with urllib.request.urlopen(req, context=ctx, timeout=timeout) as r:
            return r.status, r.read().decode()
    except urllib.error.HTTPError as e:
        return e.code, e.read().decode()
