#!/usr/bin/python3
"""Speed and memory of the issue and reconciliation cycles, side by side.

Seeds a fresh ERP on the local Firebird server and the C6 stand-in, then runs the real
`tervane-core` (release build) and reads its own CPU time and peak resident memory from the
kernel (wait4), apart from the server's and the stand-in's:

  - the issue cycle over 1,000 and 10,000 pending C6 boletos;
  - the reconciliation of 1,000 and 5,000 paid charges of which 98 % are settled already.

    bench/billing_ciclos.py [--emitir 1000,10000] [--conciliar 1000,5000]
                            [--base BUILD] [--latencia MS] [--em-voo K] [--conexoes-erp N]
                            [--c6-por-minuto N] [--vezes N]

--base runs every figure with the tervane-core of another build too (the previous code) and
prints new/old. --latencia makes the stand-in answer each bank call that many milliseconds
after it came, as over a real network: then the wall time is the figure. --em-voo,
--conexoes-erp and --c6-por-minuto set the requests in flight together, the ERP connections
writing a batch back at once and C6's calls per minute per endpoint (EM_VOO, CONEXOES_ERP,
C6_POR_MINUTO in ajustes.json); the values in force are printed. --vezes runs each figure
that many times, the builds in turns, and prints the medians, with new/previous the median of
each turn's own ratio: on a shared virtual machine the CPU's speed drifts from minute to
minute, by more than the difference being measured.

Needs the release build (TERVANE_BUILD, default build/release) and Firebird running
(scripts/firebird.sh). Targets: issue CPU at most 0.8x of the previous code and growth from
the small to the large run at most 11x; with 50 ms per bank call, 1,000 boletos in at most
0.25x of the previous code's wall time; reconciliation of 5,000 within 5 s of wall time.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request
from datetime import date
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import erp  # noqa: E402
from banks import make_certs  # noqa: E402

sys.path.insert(0, str(ROOT / "sandbox"))
from referencia import ref_c6  # noqa: E402

BUILD = Path(os.environ.get("TERVANE_BUILD", ROOT / "build" / "release"))
CORE = BUILD / "src" / "billing" / "tervane-core"
CONTA = "C6-01"


class BancoC6:
    """The C6 stand-in of sandbox/, run with its state file switched off: it rewrites the
    whole file on every request, which at 10,000 charges costs it seconds per answer, and the
    issue cycle is to be measured against a bank that answers at once."""

    INICIO = ("import sys; sys.path.insert(0, sys.argv[1]); sys.argv = sys.argv[1:]; "
              "import bank_sandbox as b; b.Sandbox.save = lambda self: None; b.main()")

    def __init__(self, pasta, certs, latencia):
        self.certs = certs
        porta = pasta / "c6.port"
        self.proc = subprocess.Popen(
            ["/usr/bin/python3", "-c", self.INICIO, str(ROOT / "sandbox"), "--bank", "c6",
             "--certs", str(certs), "--port-file", str(porta), "--state",
             str(pasta / "c6_state.json"), "--log", str(pasta / "c6_requests.log"),
             "--latency", str(latencia), "--exit-with-parent"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        fim = time.monotonic() + 15
        while not porta.exists():
            if self.proc.poll() is not None or time.monotonic() > fim:
                raise RuntimeError("the C6 stand-in did not start")
            time.sleep(0.02)
        p = json.loads(porta.read_text())
        self.url, self.controle = f"https://127.0.0.1:{p['port']}", p["control_port"]

    def control(self, path, payload):
        req = urllib.request.Request(f"http://127.0.0.1:{self.controle}{path}",
                                     data=json.dumps(payload).encode(), method="POST")
        with urllib.request.urlopen(req, timeout=120) as r:
            return json.loads(r.read())

    def ajustes(self):
        return {"HOSTS": {"336": {"H": self.url, "P": self.url}},
                "CA_BUNDLE": str(self.certs / "ca.crt")}

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


def semear(db, certs, n, status_ate=0):
    """n C6 boletos of company 1 with their receivables. Boletos 1..status_ate are settled
    ("B"), the rest issued ("E") when status_ate is given, else all open ("A")."""
    erp.execute(db, "delete from TB_BOLETO_RETORNO; delete from TB_BOLETO; "
                    "delete from TB_RECEBIMENTO; delete from TB_BOLETO_CONF; "
                    "delete from TB_CONTA_BANCARIA;")
    erp.insert(db, "TB_CONTA_BANCARIA", [{"CBC_EMPRESA": 1, "CBC_CONTA": CONTA,
                                          "CBC_BANCO": "336", "CBC_EMITIR_BOLETO": "S"}])
    erp.insert(db, "TB_BOLETO_CONF", [{
        "BOLC_EMPRESA": 1, "BOLC_CONTA": CONTA, "BOLC_CARTEIRA": "21", "BOLC_AMBIENTE_WS": "H",
        "BOLC_CLIENT_ID": "bench", "BOLC_CLIENT_SECRET": "bench-secret",
        "BOLC_CERT_FILE_INTER": f"{certs}/c6-client.crt",
        "BOLC_KEY_FILE_INTER": f"{certs}/c6-client.key", "BOLC_MULTA_TIPO": "2",
        "BOLC_MULTA_VALOR": 2, "BOLC_JUROS_TIPO": "2", "BOLC_JUROS_VALOR": 0.033,
        "BOLC_KEY_USER": "3f9a2c1e-7b4d-4e8a-9c6f-1a2b3c4d5e6f"}])
    status = "iif(:i <= %d, 'B', 'E')" % status_ate if status_ate else "'A'"
    nosso = "lpad(:i, 10, '0')" if status_ate else "null"
    erp.execute(db, f"""
set term ^ ;
execute block as
declare i integer = 1;
begin
  while (i <= {n}) do begin
    insert into TB_RECEBIMENTO (REC_EMPRESA, REC_ID, REC_VALOR, REC_STATUS, REC_ABERTO)
      values (1, :i, 100.00, 'AB', 'S');
    insert into TB_BOLETO (BOL_EMPRESA, BOL_ID, BOL_STATUS, BOL_NOSSO_NUMERO, BOL_CONTA,
      BOL_CARTEIRA, BOL_VALOR_DOCUMENTO, BOL_DT_VENCIMENTO, BOL_DT_LANCAMENTO, BOL_DOCUMENTO,
      BOL_SACADO_NOME, BOL_SACADO_CNPJ_CPF, BOL_SACADO_ENDERECO, BOL_SACADO_NUMERO,
      BOL_SACADO_BAIRRO, BOL_SACADO_CIDADE, BOL_SACADO_UF, BOL_SACADO_CEP, BOL_EMAIL,
      BOL_RECEBIMENTO)
    values (1, :i, {status}, {nosso}, '{CONTA}', '21', 100.00, dateadd(10 day to current_date),
      current_timestamp, 'NF ' || :i, 'Marcenaria Boa Vista', '12.345.678/0001-95',
      'Rua das Acacias', '120', 'Jardim America', 'Belo Horizonte', 'MG', '30421-100',
      'financeiro@example.com', :i);
    i = i + 1;
  end
end^
set term ; ^""")


def medir(core, *args):
    """Runs tervane-core; (wall seconds, own CPU seconds, peak RSS in MB, stdout)."""
    with tempfile.TemporaryFile("w+") as out:
        inicio = time.monotonic()
        p = subprocess.Popen([str(core), *args], stdout=out, stderr=subprocess.STDOUT)
        _, status, uso = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        parede = time.monotonic() - inicio
        out.seek(0)
        texto = out.read()
    if p.returncode != 0:
        raise RuntimeError(f"{core} {' '.join(args)} failed:\n{texto[-3000:]}")
    return parede, uso.ru_utime + uso.ru_stime, uso.ru_maxrss / 1024, texto


def bench_emitir(db, c6, core, n):
    semear(db, c6.certs, n)
    c6.control("/reset", {})
    _, cpu_dry, _, _ = medir(core, "emitir", "--dry-run")  # the collection alone, no issue calls
    parede, cpu, rss, texto = medir(core, "emitir")
    feitos = texto.count("   [ok] C6 ")
    if feitos != n:
        outras = [l for l in texto.splitlines() if not l.startswith("   [ok] C6 ")]
        raise RuntimeError(f"issued {feitos} of {n}; the other lines:\n" +
                           "\n".join(outras[-40:]))
    return {"n": n, "parede": parede, "cpu": cpu, "ms": cpu * 1000 / n, "rss": rss,
            "ms_dry": cpu_dry * 1000 / n}


def bench_conciliar(db, c6, core, n):
    baixados = n * 98 // 100
    semear(db, c6.certs, n, status_ate=baixados)
    c6.control("/reset", {})
    hoje = date.today().isoformat()
    c6.control("/charges", [
        {"id": f"c6-{i}", "external_reference_id": ref_c6(1, i), "amount": 100.0,
         "status": "PAID", "payments": [{"amount": "101.00", "payment_date": hoje}]}
        for i in range(1, n + 1)])
    parede, cpu, rss, texto = medir(core, "conciliar")
    feitos = texto.count("   [ok] BAIXA ")
    if feitos != n - baixados:
        raise RuntimeError(f"settled {feitos} of {n - baixados}:\n{texto[-3000:]}")
    return {"n": n, "parede": parede, "cpu": cpu, "ms": cpu * 1000 / n, "rss": rss}


def medidas(bench, db, c6, cores, tamanhos, vezes):
    """Each size measured with each build in turn, so both see the same machine load. Of
    several turns, each figure is the median, and new/previous the median of the turns' own
    ratios: the machine's speed drifts between turns more than within one."""
    linhas = []
    for n in tamanhos:
        voltas = [[bench(db, c6, core, int(n)) for core in cores] for _ in range(vezes)]
        linha = [{k: statistics.median(v[c][k] for v in voltas) if k != "n" else int(n)
                  for k in voltas[0][c]}
                 for c in range(len(cores))]
        if len(cores) > 1:
            linha[0]["razao"] = {k: statistics.median(v[0][k] / v[1][k] if v[1][k] else 0
                                                      for v in voltas)
                                 for k in voltas[0][0]}
        linhas.append(linha)
    return linhas


def tabela(titulo, linhas, campos):
    """linhas: per size, the new build's figures and, with --base, the previous one's."""
    print(f"\n{titulo}")
    novos = [r[0] for r in linhas]
    print(f"  {'':36}" + "".join(f"{r['n']:>12,}" for r in novos) + f"{'growth':>10}")
    for nome, chave, fmt in campos:
        vals = [r[chave] for r in novos]
        cresc = f"{vals[-1] / vals[0]:>9.1f}x" if vals[0] else ""
        print(f"  {nome:36}" + "".join(f"{v:>12{fmt}}" for v in vals) + cresc)
        if len(linhas[0]) > 1:
            antes = [r[1][chave] for r in linhas]
            print(f"  {'  previous code':36}" + "".join(f"{v:>12{fmt}}" for v in antes))
            print(f"  {'  new / previous':36}" +
                  "".join(f"{v / a if a else 0:>11.2f}x" for v, a in zip(vals, antes)))


def tamanhos(texto):
    return [n for n in texto.split(",") if n.strip()]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--emitir", default="1000,10000")
    ap.add_argument("--conciliar", default="1000,5000")
    ap.add_argument("--base", help="build folder of the previous code, measured beside")
    ap.add_argument("--latencia", type=float, default=0, help="milliseconds per bank call")
    ap.add_argument("--em-voo", type=int, help="EM_VOO: bank requests in flight together")
    ap.add_argument("--conexoes-erp", type=int,
                    help="CONEXOES_ERP: ERP connections writing a batch back at once")
    ap.add_argument("--c6-por-minuto", type=int, help="C6_POR_MINUTO: calls per endpoint")
    ap.add_argument("--vezes", type=int, default=1, help="turns of each figure, medians kept")
    args = ap.parse_args()
    cores = [CORE]
    if args.base:
        cores.append(Path(args.base) / "src" / "billing" / "tervane-core")
    for core in cores:
        if not core.exists():
            sys.exit(f"{core} not built")

    ajustes = {}
    if args.em_voo:
        ajustes["EM_VOO"] = args.em_voo
    if args.conexoes_erp:
        ajustes["CONEXOES_ERP"] = args.conexoes_erp
    if args.c6_por_minuto:
        ajustes["C6_POR_MINUTO"] = args.c6_por_minuto
    with tempfile.TemporaryDirectory(prefix="tervane-bench-") as tmp:
        tmp = Path(tmp)
        data = tmp / "programdata" / "Velmora" / "TervaneAgent"
        data.mkdir(parents=True)
        os.environ["PROGRAMDATA"] = str(tmp / "programdata")
        (tmp / "banco").mkdir()
        c6 = BancoC6(tmp / "banco", make_certs(tmp / "certs"), args.latencia / 1000)
        db = erp.create_erp("bench")
        try:
            (data / "ajustes.json").write_text(json.dumps({**c6.ajustes(), **ajustes}))
            (data / "clientes.json").write_text(json.dumps([{
                "nome": "bench", "host": "127.0.0.1", "database": db, "user": erp.USER,
                "password": erp.PASSWORD, "bancos": ["336"]}]))
            emitir = medidas(bench_emitir, db, c6, cores, tamanhos(args.emitir), args.vezes)
            conciliar = medidas(bench_conciliar, db, c6, cores, tamanhos(args.conciliar),
                                args.vezes)
        finally:
            c6.stop()
            erp.drop_erp(db)

    print(f"bank calls answered after {args.latencia:g} ms; in flight together: "
          f"{args.em_voo or 'the default (8)'}; ERP connections writing back at once: "
          f"{args.conexoes_erp or 'the default (4)'}; C6 budget per endpoint: "
          f"{args.c6_por_minuto or 'the default (600)'} calls per minute"
          + ("; the previous code sends one request at a time, unbudgeted" if args.base else "")
          + (f"; medians of {args.vezes} turns" if args.vezes > 1 else ""))
    campos = [("own CPU per boleto (ms)", "ms", ".3f"), ("own CPU total (s)", "cpu", ".2f"),
              ("wall time (s)", "parede", ".2f"), ("peak resident memory (MB)", "rss", ".1f")]
    if emitir:
        tabela("issue cycle: pending C6 boletos", emitir,
               campos + [("dry run: own CPU per boleto (ms)", "ms_dry", ".3f")])
    if conciliar:
        tabela("reconciliation: paid charges, 98 % already settled", conciliar, campos)
    print("\ntargets: issue CPU <= 0.8x of the previous code, growth <= 11x; with 50 ms per "
          "bank call 1,000 boletos in <= 0.25x of the previous code's wall time; "
          "reconciliation of 5,000 <= 5 s wall, linear")


if __name__ == "__main__":
    main()
