import os
import subprocess
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))
import erp  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("TERVANE_BUILD", ROOT / "build" / "release")).resolve()


def program(name):
    """Path of a built program."""
    for p in BUILD.rglob(name):
        if p.is_file() and os.access(p, os.X_OK):
            return str(p)
    raise FileNotFoundError(f"{name} not built under {BUILD}")


def stop_process(proc, timeout=10):
    """Ends a stand-in: politely first, then by force; always reaped."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


@pytest.fixture
def programdata(tmp_path, monkeypatch):
    """A fresh PROGRAMDATA root; the data folder is <root>/Velmora/TervaneAgent."""
    root = tmp_path / "programdata"
    root.mkdir()
    monkeypatch.setenv("PROGRAMDATA", str(root))
    data = root / "Velmora" / "TervaneAgent"
    data.mkdir(parents=True)
    return data


@pytest.fixture(scope="module")
def erp_db(request):
    """A fresh ERP database for the test module."""
    name = Path(str(request.fspath)).stem
    path = erp.create_erp(name)
    yield path
    erp.drop_erp(path)
