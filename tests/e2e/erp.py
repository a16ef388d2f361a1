"""A throwaway ERP database on the local Firebird server, and plain SQL on it through isql-fb."""
import os
import re
import subprocess
import uuid
from pathlib import Path

HOST = "127.0.0.1"
USER = "SYSDBA"
PASSWORD = os.environ.get("TERVANE_FB_PASSWORD", "masterkey")
SCHEMA = Path(__file__).resolve().parents[1] / "data" / "erp_schema.sql"
DB_DIR = Path(os.environ.get("TERVANE_FB_DIR", "/tmp/tervane-erp"))


def _isql(dsn, script):
    r = subprocess.run(
        ["isql-fb", "-q", "-ch", "UTF8", "-user", USER, "-password", PASSWORD, dsn],
        input=script, capture_output=True, text=True, timeout=120)
    if r.returncode != 0 or "Statement failed" in r.stderr or "SQLSTATE" in r.stderr:
        raise RuntimeError(f"isql-fb failed: {r.stderr.strip()}\n{script[:2000]}")
    return r.stdout


def create_erp(name="erp", column_types=None):
    """Creates an empty ERP database and returns its path on the server; `column_types`
    ({"BOL_DT_LANCAMENTO": "DATE"}) gives columns the kinds other ERP versions use."""
    DB_DIR.mkdir(parents=True, exist_ok=True)
    os.chmod(DB_DIR, 0o777)
    path = DB_DIR / f"{name}-{uuid.uuid4().hex[:8]}.fdb"
    _isql_create(path)
    schema = SCHEMA.read_text(encoding="utf-8")
    for column, kind in (column_types or {}).items():
        schema, n = re.subn(rf"(\b{column}\s+)[A-Z]+(\(\d+,\s*\d+\))?", rf"\g<1>{kind}", schema)
        assert n == 1, column
    execute(str(path), schema)
    return str(path)


def _isql_create(path):
    script = (f"create database '{HOST}/3050:{path}' user '{USER}' password '{PASSWORD}' "
              f"default character set WIN1252;\n")
    r = subprocess.run(["isql-fb", "-q", "-ch", "UTF8"], input=script, capture_output=True,
                       text=True, timeout=60)
    if r.returncode != 0 or r.stderr.strip():
        raise RuntimeError(f"create database failed: {r.stderr.strip()}")


def drop_erp(path):
    try:
        _isql(f"{HOST}/3050:{path}", "drop database;\n")
    except RuntimeError:
        pass


def execute(path, sql):
    """Runs statements (each ending in ';') and commits."""
    return _isql(f"{HOST}/3050:{path}", sql.rstrip() + "\ncommit;\n")


def query(path, select):
    """Rows of one SELECT as dicts of text values (None for null), columns in upper case."""
    out = _isql(f"{HOST}/3050:{path}", "set list on;\nset blob all;\n" + select.rstrip().rstrip(";") + ";\n")
    rows, row = [], {}
    for line in out.splitlines():
        if not line.strip():
            if row:
                rows.append(row)
                row = {}
            continue
        m = re.match(r"^(\S+)\s+(.*)$", line)
        if not m:
            m = re.match(r"^(\S+)$", line)
            row[m.group(1)] = ""
            continue
        value = m.group(2).rstrip()
        row[m.group(1)] = None if value == "<null>" else value
    if row:
        rows.append(row)
    return rows


def q(value):
    """A SQL literal for test fixtures (text in single quotes, None as NULL)."""
    if value is None:
        return "NULL"
    if isinstance(value, (int, float)):
        return str(value)
    return "'" + str(value).replace("'", "''") + "'"


def insert(path, table, rows):
    """Inserts dicts of column -> value into a table."""
    stmts = []
    for r in rows:
        cols = ", ".join(r.keys())
        vals = ", ".join(q(v) for v in r.values())
        stmts.append(f"insert into {table} ({cols}) values ({vals});")
    execute(path, "\n".join(stmts))
