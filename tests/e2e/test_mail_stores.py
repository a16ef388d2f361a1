"""Send stores shared by processes: marks made at the same time by two programs all land."""
import sqlite3
import subprocess

import pytest

from conftest import program


@pytest.mark.parametrize("store, file", [
    ("email", "email_cobranca.sqlite"),
    ("whatsapp", "wa_cobranca.sqlite"),
    ("lembretes", "lembretes_cobranca.sqlite"),
])
def test_two_processes_marking_at_once_both_succeed(tmp_path, store, file):
    n = 300
    procs = [subprocess.Popen([program("notify-probe"), "marca", str(tmp_path), store, str(emp),
                               "1", str(n)], stderr=subprocess.PIPE)
             for emp in (1, 2)]
    for p in procs:
        _, err = p.communicate(timeout=120)
        assert p.returncode == 0, err.decode(errors="replace")
    with sqlite3.connect(tmp_path / file) as db:
        rows = db.execute("SELECT empresa, COUNT(*) FROM enviados GROUP BY empresa").fetchall()
    assert rows == [(1, n), (2, n)]
