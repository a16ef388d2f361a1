"""Runs reminders-probe (the reminder e-mail and WhatsApp) from the end-to-end tests."""
import json
import subprocess
from pathlib import Path

from conftest import program


def run_probe(cmd, data_dir, pedido, env=None, timeout=120):
    """The probe's {ok, info, saida} for `pedido` (see tests/reminders/tools)."""
    path = Path(data_dir) / f"{cmd}_pedido.json"
    path.write_text(json.dumps(pedido, ensure_ascii=False), encoding="utf-8")
    r = subprocess.run([program("reminders-probe"), cmd, str(data_dir), str(path)],
                       capture_output=True, timeout=timeout, env=env)
    assert r.returncode == 0, r.stderr.decode(errors="replace")
    return json.loads(r.stdout)


def write_ajustes(data_dir, **settings):
    Path(data_dir).mkdir(parents=True, exist_ok=True)
    (Path(data_dir) / "ajustes.json").write_text(json.dumps(settings), encoding="utf-8")
