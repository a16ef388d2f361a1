"""The WhatsApp providers' stand-ins of sandbox/ (graph_api.py, provider.py) for end-to-end
tests: each fixture starts them on free ports and stops them afterwards, printing their
stderr when they ended badly. `requests()` reads what they received."""
import json
import selectors
import subprocess
from pathlib import Path

import pytest

from conftest import ROOT, stop_process

PYTHON = "/usr/bin/python3"


class HttpStandIn:
    def __init__(self, script, folder, *args, certs=None):
        folder = Path(folder)
        folder.mkdir(parents=True, exist_ok=True)
        self.log = folder / "requests.jsonl"
        self.err = folder / "stderr.txt"
        cmd = [PYTHON, str(ROOT / "sandbox" / script), "--log", str(self.log), *args]
        if certs:
            cmd += ["--cert", str(certs / "cert.pem"), "--key", str(certs / "key.pem")]
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=self.err.open("wb"),
                                     text=True)
        sel = selectors.DefaultSelector()
        sel.register(self.proc.stdout, selectors.EVENT_READ)
        line = self.proc.stdout.readline().split() if sel.select(timeout=20) else []
        if not line or line[0] != "ready":
            self.stop()
            raise RuntimeError(f"{script} did not start:\n{self.err.read_text()}")
        self.port = int(line[1])
        scheme = "https" if certs else "http"
        self.url = f"{scheme}://127.0.0.1:{self.port}"

    def requests(self):
        if not self.log.exists():
            return []
        return [json.loads(l) for l in self.log.read_text(encoding="utf-8").splitlines() if l]

    def stop(self):
        stop_process(self.proc)
        if self.proc.returncode not in (0, -15):
            print(self.err.read_text(errors="replace"))


def _starter(tmp_path, script, certs=None):
    started = []

    def start(*args):
        s = HttpStandIn(script, tmp_path / f"{Path(script).stem}{len(started)}", *args,
                        certs=certs)
        started.append(s)
        return s

    return start, started


@pytest.fixture
def graph_api(tmp_path, mail_certs):
    """graph_api(token=..., phone_id=..., templates=["name:lang:n", ...], *more arguments)
    over HTTPS; trust mail_certs / "ca.pem"."""
    start, started = _starter(tmp_path, "graph_api.py", certs=mail_certs)

    def run(token, phone_id, templates=(), *extra):
        args = ["--token", token, "--phone-id", phone_id]
        for t in templates:
            args += ["--template", t]
        return start(*args, *extra)

    yield run
    for s in started:
        s.stop()


@pytest.fixture
def provider(tmp_path):
    """provider("--status", "400", ...) over plain HTTP."""
    start, started = _starter(tmp_path, "provider.py")
    yield start
    for s in started:
        s.stop()
