"""Issued boletos with their payers in a real ERP, and the senders (the two notifiers, the
reminder run, the agent's one-shot mode) run as programs with the clock moved by faketime and
their pauses made instant by the preloaded `sono` library, which records each one."""
import glob
import json
import os
import sqlite3
import subprocess
from datetime import datetime
from pathlib import Path

import erp
from conftest import BUILD, program

CNPJ = "12.345.678/0001-95"
PIX = "00020101021226890014br.gov.bcb.pix2567pix.c6bank.com.br/qr/v2/cobv/9a8b7c6d5204000053039865802BR6304ABCD"
LINHA = "33690.00009 00000.000182 00000.000000 1 00000000015000"
TABELAS = ("TB_BOLETO", "TB_PESSOA", "TB_CONTA_BANCARIA", "TB_EMP_CONF_NFE", "TB_EMPRESA")


FAKETIME_LIB = next(iter(glob.glob("/usr/lib/*/faketime/libfaketime.so.1")), "")


def sono_lib():
    [lib] = [p for p in BUILD.rglob("libsono.so") if p.is_file()]
    return str(lib)


def limpar(db):
    erp.execute(db, "\n".join(f"delete from {t};" for t in TABELAS))
    erp.insert(db, "TB_CONTA_BANCARIA", [
        {"CBC_EMPRESA": 1, "CBC_CONTA": "C6-01", "CBC_BANCO": "336", "CBC_EMITIR_BOLETO": "S"}])


def pessoa(db, pes_id, cnpj=CNPJ, email=None, cel=None, tel=None):
    erp.insert(db, "TB_PESSOA", [{"PES_ID": pes_id, "PES_NOME": "Pagador", "PES_CNPJ_CPF": cnpj,
                                  "PES_EMAIL": email, "PES_CELULAR": cel, "PES_TELEFONE": tel}])


def emitido(db, bol_id, venc, empresa=1, **cols):
    """An issued boleto ('E') with a PIX code and a digitable line; keyword arguments override."""
    row = {"BOL_EMPRESA": empresa, "BOL_ID": bol_id, "BOL_STATUS": "E", "BOL_CONTA": "C6-01",
           "BOL_VALOR_DOCUMENTO": "150.00", "BOL_DT_VENCIMENTO": venc.isoformat(),
           "BOL_DT_LANCAMENTO": "2025-01-02 09:30:00", "BOL_DOCUMENTO": f"NF {bol_id}",
           "BOL_SACADO_NOME": "MARCENARIA BOA VISTA", "BOL_SACADO_CNPJ_CPF": CNPJ,
           "BOL_EMAIL": f"pagador{bol_id}@example.com", "BOL_PIX_COPIA_COLA": PIX,
           "BOL_LINHA_DIGITAVEL": LINHA}
    row.update(cols)
    erp.insert(db, "TB_BOLETO", [row])


def clientes(data, db, **over):
    c = {"nome": "Loja Centro", "host": "127.0.0.1", "database": db, "user": erp.USER,
         "password": erp.PASSWORD}
    c.update(over)
    (data / "clientes.json").write_text(json.dumps([c], ensure_ascii=False), encoding="utf-8")
    return c


def ajustes(data, **valores):
    """ajustes.json with the given settings added to those already there."""
    path = Path(data) / "ajustes.json"
    atual = json.loads(path.read_text(encoding="utf-8")) if path.exists() else {}
    atual.update({k: str(v) for k, v in valores.items()})
    path.write_text(json.dumps(atual), encoding="utf-8")


class Execucao:
    def __init__(self, proc, pausas):
        self.returncode = proc.returncode
        self.stdout = proc.stdout
        self.stderr = proc.stderr
        self.lines = proc.stdout.splitlines()
        self.pausas = pausas

    def __repr__(self):
        return f"rc={self.returncode}\n{self.stdout}\n{self.stderr}"


def _preparar(nome, args, quando, env, tmp, sono=True):
    Path(tmp).mkdir(parents=True, exist_ok=True)
    log = Path(tmp) / f"sono-{nome}-{datetime.now().timestamp()}.log"
    e = dict(env or os.environ)
    # sono first, so that its sleeps win over libfaketime's.
    e["LD_PRELOAD"] = ":".join(([sono_lib()] if sono else []) +
                               ([FAKETIME_LIB] if quando is not None else []))
    if quando is not None:
        e["FAKETIME"] = quando.strftime("@%Y-%m-%d %H:%M:%S")
    e["SONO_LOG"] = str(log)
    e.setdefault("TMPDIR", str(tmp))
    e.setdefault("TEMP", str(tmp))
    return [program(nome), *map(str, args)], e, log


def _pausas(log):
    return [float(x) for x in log.read_text().split()] if log.exists() else []


def rodar(nome, *args, quando=None, env=None, tmp, timeout=300):
    """Runs a program with the clock at `quando` (a datetime) and instant, recorded pauses."""
    cmd, e, log = _preparar(nome, args, quando, env, tmp)
    r = subprocess.run(cmd, capture_output=True, text=True, env=e, timeout=timeout)
    return Execucao(r, _pausas(log))


def lancar(nome, *args, quando=None, env=None, tmp, sono=True):
    """The same, started in the background; wait for it with terminar(). Without `sono` its
    sleeps are real."""
    cmd, e, log = _preparar(nome, args, quando, env, tmp, sono)
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=e)
    p.sono_log = log
    return p


def terminar(p, timeout=300):
    out, err = p.communicate(timeout=timeout)
    return Execucao(subprocess.CompletedProcess(p.args, p.returncode, out, err),
                    _pausas(p.sono_log))


NOMES = {"email_cobranca.sqlite": "empresa, bol_id, email, ts",
         "wa_cobranca.sqlite": "empresa, bol_id, phone, ts",
         "lembretes_cobranca.sqlite": "empresa, bol_id, estagio, canal, ts"}


def registros(data, arquivo, extra=""):
    """Rows of a send store (its columns of NOMES, then `extra` ones), as tuples, in key
    order."""
    path = Path(data) / arquivo
    if not path.exists():
        return []
    with sqlite3.connect(path) as c:
        cols = NOMES[arquivo] + (", " + extra if extra else "")
        return sorted(c.execute(f"select {cols} from enviados").fetchall())


def pendentes(data, arquivo):
    """Intents without outcome left in a send store."""
    path = Path(data) / arquivo
    if not path.exists():
        return []
    with sqlite3.connect(path) as c:
        return c.execute("select * from pendentes").fetchall()


COLUNAS = {"email_cobranca.sqlite": "empresa INT, bol_id INT, email TEXT, ts TEXT, "
                                     "PRIMARY KEY (empresa, bol_id)",
           "wa_cobranca.sqlite": "empresa INT, bol_id INT, phone TEXT, ts TEXT, "
                                  "PRIMARY KEY (empresa, bol_id)",
           "lembretes_cobranca.sqlite": "empresa INT, bol_id INT, estagio INT, canal TEXT, "
                                        "ts TEXT, PRIMARY KEY (empresa, bol_id, estagio, canal)"}


def marcar(data, arquivo, linhas, ts):
    """Rows recorded at `ts` (ISO text) in a send store: (emp, bid, third column...)."""
    with sqlite3.connect(Path(data) / arquivo) as c:
        c.execute(f"create table if not exists enviados ({COLUNAS[arquivo]})")
        cols = len(linhas[0]) + 1
        c.executemany(f"insert into enviados ({NOMES[arquivo]}) values "
                      f"({', '.join('?' * cols)})", [(*l, ts) for l in linhas])
