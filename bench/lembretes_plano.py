#!/usr/bin/python3
"""Speed and memory of the reminder run's candidate query and plan.

Seeds a fresh ERP on the local Firebird server with N issued C6 boletos whose due dates put
every stage of the default cadence (and days with none) in the plan, payers with e-mail and
mobile numbers, and a reminder send store holding 50,000 records; then runs the real
`tervane-lembretes --dry --limit 1` (release build): start-up, the candidate query, the start
mark, the opt-out lists and the plan of every candidate, and a single dry line. Wall time, the
program's own CPU time and peak resident memory are read from the kernel (wait4); the wall
time includes the server's query.

    bench/lembretes_plano.py [--n 10000,100000] [--store 50000] [--base DIR] [--vezes 5]

Needs the release build (TERVANE_BUILD, default build/release) and Firebird running
(scripts/firebird.sh). With --base (or TERVANE_BASE), the release build of an earlier commit
runs on the same data, the two taking turns, and each figure is also given as the ratio
new/old. Targets for 100,000 candidates: at most 0.6x the earlier code's wall time and
100 MB; growth from 10,000 to 100,000 at most 11x.

The query joins the payers on TB_PESSOA.PES_CNPJ_CPF. The bench gives that column an index,
as an ERP that looks people up by their document has; --sem-indice leaves it out, and the
server then scans the person table once per boleto.
"""
import argparse
import json
import os
import sqlite3
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import erp  # noqa: E402

BUILD = Path(os.environ.get("TERVANE_BUILD", ROOT / "build" / "release"))
LEMBRETES = BUILD / "src" / "reminders" / "tervane-lembretes"
PESSOAS = 5000


def semear(db, n):
    """N issued boletos due from 10 days ahead to 29 days ago, on PESSOAS payers."""
    erp.execute(db, "delete from TB_BOLETO; delete from TB_PESSOA; delete from TB_CONTA_BANCARIA;")
    erp.execute(db, f"""
insert into TB_CONTA_BANCARIA (CBC_EMPRESA, CBC_CONTA, CBC_BANCO, CBC_EMITIR_BOLETO)
  values (1, 'C6-01', '336', 'S');
set term ^;
execute block as
  declare i integer = 0;
begin
  while (i < {PESSOAS}) do begin
    insert into TB_PESSOA (PES_ID, PES_NOME, PES_CNPJ_CPF, PES_EMAIL, PES_CELULAR)
      values (:i, 'Pagador ' || :i, lpad(:i, 14, '0'), 'p' || :i || '@example.com',
              '(21) 9' || lpad(:i, 8, '0'));
    i = i + 1;
  end
end^
execute block as
  declare i integer = 0;
begin
  while (i < {n}) do begin
    insert into TB_BOLETO (BOL_EMPRESA, BOL_ID, BOL_STATUS, BOL_CONTA, BOL_VALOR_DOCUMENTO,
        BOL_DT_VENCIMENTO, BOL_DT_LANCAMENTO, BOL_DOCUMENTO, BOL_SACADO_NOME,
        BOL_SACADO_CNPJ_CPF, BOL_EMAIL, BOL_PIX_COPIA_COLA, BOL_LINHA_DIGITAVEL)
      values (1, :i + 1, 'E', 'C6-01', 100 + mod(:i, 900), current_date + 10 - mod(:i, 40),
              timestamp '2025-01-02 09:30:00', 'NF ' || (:i + 1), 'PAGADOR ' || mod(:i, {PESSOAS}),
              lpad(mod(:i, {PESSOAS}), 14, '0'),
              case when mod(:i, 3) = 0 then null else 'b' || :i || '@example.com' end,
              '00020101021226890014br.gov.bcb.pix2567pix.c6bank.com.br/qr/v2/' || :i,
              '33690.00009 00000.000182 00000.000000 1 00000000015000');
    i = i + 1;
  end
end^
set term ;^
""")


def store(data, n_store):
    with sqlite3.connect(data / "lembretes_cobranca.sqlite") as c:
        c.execute("CREATE TABLE IF NOT EXISTS enviados (empresa INT, bol_id INT, estagio INT, "
                  "canal TEXT, ts TEXT, PRIMARY KEY (empresa, bol_id, estagio, canal))")
        c.execute("delete from enviados")
        c.executemany("insert into enviados values (1, ?, ?, ?, '2025-01-01T10:00:00')",
                      ((i // 2 + 1, -3, "email" if i % 2 else "whatsapp")
                       for i in range(n_store)))


def medir(programa, env):
    """Wall seconds, CPU seconds, peak MB and the first output line of one run."""
    with tempfile.TemporaryFile("w+") as out:
        inicio = time.monotonic()
        p = subprocess.Popen([str(programa), "--dry", "--limit", "1"], stdout=out,
                             stderr=subprocess.STDOUT, env=env)
        _, status, uso = os.wait4(p.pid, 0)
        parede = time.monotonic() - inicio
        out.seek(0)
        texto = out.read()
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"{programa} failed:\n{texto[-3000:]}")
    return parede, uso.ru_utime + uso.ru_stime, uso.ru_maxrss / 1024, texto.splitlines()[0]


def melhor(medidas):
    """The least of each figure over the runs: the machine only ever adds to them."""
    return tuple(min(m[i] for m in medidas) for i in range(3)) + (medidas[0][3],)


def linha(nome, n, m):
    return f"{nome}{n:>7} candidatos: {m[0]:6.3f} s  cpu {m[1]:6.3f} s  pico {m[2]:6.1f} MB   {m[3]}"


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--n", default="10000,100000")
    p.add_argument("--store", type=int, default=50000)
    p.add_argument("--sem-indice", action="store_true")
    p.add_argument("--base", default=os.environ.get("TERVANE_BASE"),
                   help="release build of the earlier code to compare with")
    p.add_argument("--vezes", type=int, default=5, help="runs of each program per size")
    args = p.parse_args()
    programas = {"novo": LEMBRETES}
    if args.base:
        programas["base"] = Path(args.base) / "src" / "reminders" / "tervane-lembretes"
    db = erp.create_erp("bench-lembretes")
    if not args.sem_indice:
        erp.execute(db, "create index IX_PESSOA_DOC on TB_PESSOA (PES_CNPJ_CPF);")
    try:
        with tempfile.TemporaryDirectory() as tmp:
            data = Path(tmp) / "Velmora" / "TervaneAgent"
            data.mkdir(parents=True)
            cli = {"nome": "Bench", "host": "127.0.0.1", "database": db, "user": erp.USER,
                   "password": erp.PASSWORD,
                   "lembretes": {"ativo": True, "desde": "2020-01-01",
                                 "canais": ["email", "whatsapp"]}}
            (data / "clientes.json").write_text(json.dumps([cli]), encoding="utf-8")
            env = dict(os.environ, PROGRAMDATA=tmp, TEMP=tmp)
            store(data, args.store)
            resultados = []
            for n in (int(x) for x in args.n.split(",")):
                semear(db, n)
                medidas = {nome: [] for nome in programas}
                for nome, prog in programas.items():
                    medir(prog, env)  # warm the server's cache
                for _ in range(args.vezes):  # in turns, so both see the same machine
                    for nome, prog in programas.items():
                        medidas[nome].append(medir(prog, env))
                m = {nome: melhor(v) for nome, v in medidas.items()}
                resultados.append((n, m["novo"]))
                for nome in programas:
                    print(linha(f"{nome:<5}", n, m[nome]), flush=True)
                if "base" in m:
                    novo, base = m["novo"], m["base"]
                    print(f"      novo/base: tempo x{novo[0] / base[0]:.2f}, cpu "
                          f"x{novo[1] / base[1]:.2f}, memoria x{novo[2] / base[2]:.2f}",
                          flush=True)
            if len(resultados) > 1:
                (n0, m0), (n1, m1) = resultados[0], resultados[-1]
                print(f"de {n0} para {n1}: tempo x{m1[0] / m0[0]:.1f}, cpu x{m1[1] / m0[1]:.1f}, "
                      f"memoria x{m1[2] / m0[2]:.1f}")
    finally:
        erp.drop_erp(db)


if __name__ == "__main__":
    main()
