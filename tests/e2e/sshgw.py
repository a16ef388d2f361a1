"""A real sshd on 127.0.0.1 in front of the gateway stand-in (sandbox/wa_gateway.py) on 7079.

The product runs `ssh` with fixed arguments and OpenSSH reads its per-user files from the
account's home in the password database, not from $HOME. So the tests put a small `ssh` first
in PATH that records its arguments and runs the real /usr/bin/ssh with a config (-F) whose
key, known_hosts and identity live in a temporary folder.
"""
import contextlib
import fcntl
import json
import os
import selectors
import socket
import subprocess
import time
from pathlib import Path

import pytest

from conftest import ROOT, program, stop_process

GATEWAY = ROOT / "sandbox" / "wa_gateway.py"
PYTHON = "/usr/bin/python3"
SEP = "\x1f"


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _wait_port(port, proc, log, timeout=20):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if proc.poll() is not None:
            raise RuntimeError(f"server ended early:\n{Path(log).read_text(errors='replace')}")
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"port {port} not open:\n{Path(log).read_text(errors='replace')}")


class SshGateway:
    def __init__(self, folder):
        self.dir = Path(folder)
        d = self.dir
        for key in ("host_ed25519", "id_ed25519"):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", str(d / key)],
                           check=True)
        (d / "authorized_keys").write_text((d / "id_ed25519.pub").read_text())
        os.chmod(d / "authorized_keys", 0o600)
        self.port = _free_port()
        (d / "sshd_config").write_text(
            f"Port {self.port}\nListenAddress 127.0.0.1\nHostKey {d / 'host_ed25519'}\n"
            f"PidFile {d / 'sshd.pid'}\nAuthorizedKeysFile {d / 'authorized_keys'}\n"
            "PubkeyAuthentication yes\nPasswordAuthentication no\n"
            "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"
            "UsePAM no\nStrictModes no\nLogLevel VERBOSE\n")
        os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
        self.log = d / "sshd.log"
        self.proc = subprocess.Popen(["/usr/sbin/sshd", "-D", "-e", "-f", str(d / "sshd_config")],
                                     stderr=self.log.open("wb"), stdout=subprocess.DEVNULL)
        _wait_port(self.port, self.proc, self.log)
        host_pub = (d / "host_ed25519.pub").read_text().split()
        (d / "known_hosts").write_text(f"[127.0.0.1]:{self.port} {host_pub[0]} {host_pub[1]}\n")
        (d / "known_hosts_empty").write_text("")
        self.config = self.client_config("known_hosts")
        bindir = d / "bin"
        bindir.mkdir()
        wrapper = bindir / "ssh"
        wrapper.write_text(
            "#!/bin/sh\n"
            f'{{ for a in "$@"; do printf "%s{SEP}" "$a"; done; echo; }} >> "$SSHGW_CALLS"\n'
            'exec /usr/bin/ssh -F "$SSHGW_CONFIG" "$@"\n')
        wrapper.chmod(0o755)
        self.bindir = bindir
        self.calls_file = d / "ssh_calls.log"

    def client_config(self, known_hosts, name=None):
        path = self.dir / (name or f"ssh_config_{known_hosts}")
        path.write_text(
            f"Host *\n  IdentityFile {self.dir / 'id_ed25519'}\n  IdentitiesOnly yes\n"
            f"  UserKnownHostsFile {self.dir / known_hosts}\n  GlobalKnownHostsFile /dev/null\n"
            "  StrictHostKeyChecking yes\n  LogLevel ERROR\n")
        return path

    def env(self, config=None, path=None):
        e = {k: v for k, v in os.environ.items() if k != "SSH_AUTH_SOCK"}
        e["PATH"] = path if path is not None else f"{self.bindir}:{os.environ['PATH']}"
        e["SSHGW_CONFIG"] = str(config or self.config)
        e["SSHGW_CALLS"] = str(self.calls_file)
        return e

    def calls(self):
        """The argument lists of every ssh run since the last reset."""
        if not self.calls_file.exists():
            return []
        return [line.split(SEP)[:-1] for line in self.calls_file.read_text().splitlines()]

    def reset(self):
        self.calls_file.unlink(missing_ok=True)

    def stop(self):
        stop_process(self.proc)


class GatewayStandIn:
    def __init__(self, folder, *opts):
        self.out = Path(folder) / "requests"
        Path(folder).mkdir(parents=True, exist_ok=True)
        self.log = Path(folder) / "wa_gateway.log"
        self.proc = subprocess.Popen([PYTHON, str(GATEWAY), "--out", str(self.out), *opts],
                                     stdout=subprocess.PIPE, stderr=self.log.open("wb"), text=True)
        sel = selectors.DefaultSelector()
        sel.register(self.proc.stdout, selectors.EVENT_READ)
        if not sel.select(timeout=20) or not self.proc.stdout.readline().startswith("ready"):
            self.stop()
            raise RuntimeError(f"gateway stand-in failed:\n{self.log.read_text()}")

    def requests(self):
        return [p.read_bytes() for p in sorted(self.out.glob("*.body"))]

    def content_types(self):
        return [p.read_text() for p in sorted(self.out.glob("*.type"))]

    def stop(self):
        stop_process(self.proc)


@pytest.fixture(scope="module")
def sshd(tmp_path_factory):
    gw = SshGateway(tmp_path_factory.mktemp("sshgw"))
    yield gw
    gw.stop()


_porta = {"usos": 0, "trava": None}


@contextlib.contextmanager
def porta_gateway():
    """The gateway's port 7079 is fixed, so test runs of other clones on this machine wait for
    it instead of failing or reaching each other's gateway. Taken once per test."""
    if not _porta["usos"]:
        _porta["trava"] = open("/tmp/tervane-teste-gateway-7079.lock", "a")
        fcntl.flock(_porta["trava"], fcntl.LOCK_EX)
    _porta["usos"] += 1
    try:
        yield
    finally:
        _porta["usos"] -= 1
        if not _porta["usos"]:
            _porta["trava"].close()


@pytest.fixture
def ssh_gateway(sshd):
    with porta_gateway():
        sshd.reset()
        yield sshd


@pytest.fixture
def wa_gateway(tmp_path):
    """Starts the HTTP stand-in on 127.0.0.1:7079: wa_gateway("--fail-first", "1")."""
    started = []

    def start(*opts):
        g = GatewayStandIn(tmp_path / f"gw{len(started)}", *opts)
        started.append(g)
        return g

    with porta_gateway():
        yield start
        for g in started:
            g.stop()


def write_ajustes(data_dir, port, host="127.0.0.1"):
    data_dir = Path(data_dir)
    data_dir.mkdir(parents=True, exist_ok=True)
    (data_dir / "ajustes.json").write_text(json.dumps({"GW_HOST": host, "GW_PORT_SSH": str(port)}))


def wa_send(data_dir, to, message, *extra, env):
    """Runs the transport through notify-probe; its {ok, info, pausas}."""
    msg = Path(data_dir) / "message.txt"
    msg.write_bytes(message.encode("utf-8"))
    r = subprocess.run([program("notify-probe"), "wa", str(data_dir), to, str(msg),
                        *map(str, extra)], capture_output=True, env=env, timeout=600)
    assert r.returncode == 0, r.stderr.decode(errors="replace")
    return json.loads(r.stdout)
