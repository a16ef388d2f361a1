#!/usr/bin/python3
"""The headless service over a long run: resident memory, open files and threads.

Two clients (two ERPs on the local Firebird server, each with a C6 and an Inter account) and
the two bank stand-ins; `tervane-agent --service` with a 1-second interval for --minutos
minutes. During the first --trabalho minutes work arrives (new boletos in both ERPs, payments
at both banks); after that every cycle does the same work (the same paid lists, nothing new).
Every few seconds the service's resident memory, open files and threads are read from /proc
and the cycles counted from its output; at the end it prints them over time, the growth per
1,000 cycles after the first minute (least squares, work and steady parts apart), and checks
that every boleto was registered once at its bank and written back, and every payment settled.

    bench/servico_longo.py [--minutos 8] [--trabalho 3] [--intervalo 1] [--amostra 5]
                           [--env NAME=VALUE ...]

--env sets a variable for the service only (MALLOC_ARENA_MAX=1, say, to see what the
allocator's arenas account for). Needs the release build (TERVANE_BUILD, default
build/release) and Firebird running (scripts/firebird.sh). Goal: open files and threads flat,
nothing registered twice or lost, and in the steady part memory growth under 256 kB per
1,000 cycles.
"""
import argparse
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
os.environ.setdefault("TERVANE_BUILD", str(ROOT / "build" / "release"))
import core  # noqa: E402
import erp  # noqa: E402
from banks import Banks, make_certs  # noqa: E402
from conftest import program  # noqa: E402
from core import C6, INTER, ref_c6, ref_inter  # noqa: E402

META_KB = 256


def proc_status(pid):
    """(resident kB, of them anonymous: the heap and stacks, threads, open files) of a live
    process. The rest of the resident memory is the program's and its libraries' pages, which
    grow as code runs that did not run before."""
    campos = {}
    for linha in Path(f"/proc/{pid}/status").read_text().splitlines():
        k, _, v = linha.partition(":")
        campos[k] = v.split()
    return (int(campos["VmRSS"][0]), int(campos["RssAnon"][0]), int(campos["Threads"][0]),
            len(os.listdir(f"/proc/{pid}/fd")))


def ciclos(saida):
    """Cycles the service finished so far, and those of them that failed."""
    texto = saida.read_text(encoding="utf-8", errors="replace") if saida.exists() else ""
    linhas = [x for x in texto.splitlines() if " ciclo concluido" in x or " [ERRO] " in x]
    return len(linhas), sum(" [ERRO] " in x for x in linhas)


def inclinacao(pontos):
    """Least-squares slope of y over x; None with fewer than two distinct x."""
    if len({x for x, _ in pontos}) < 2:
        return None
    n = len(pontos)
    mx = sum(x for x, _ in pontos) / n
    my = sum(y for _, y in pontos) / n
    return (sum((x - mx) * (y - my) for x, y in pontos) /
            sum((x - mx) ** 2 for x, _ in pontos))


class Loja:
    """One client: an ERP whose company (its own, so that the references differ at the
    banks) has a C6 and an Inter account with credentials of their own."""

    def __init__(self, nome, empresa, certs):
        self.nome, self.empresa = nome, empresa
        self.db = erp.create_erp(f"longo_{nome}")
        core.limpar(self.db)
        core.conta(self.db, C6, "336", certs, empresa=empresa, BOLC_CLIENT_ID=f"c6-{nome}")
        core.conta(self.db, INTER, "077", certs, empresa=empresa, cert="inter-client",
                   BOLC_CARTEIRA="112", BOLC_KEY_USER=None, BOLC_CLIENT_ID=f"inter-{nome}")
        self.boletos = {}  # BOL_ID -> account

    def novo(self):
        bol_id = len(self.boletos) + 1
        conta = C6 if bol_id % 2 else INTER
        core.boleto(self.db, bol_id, conta, empresa=self.empresa)
        self.boletos[bol_id] = conta

    def ref(self, bol_id):
        return (ref_c6 if self.boletos[bol_id] == C6 else ref_inter)(self.empresa, bol_id)

    def cliente(self):
        return core.cliente(self.db, nome=self.nome)


def pagar_um(banks, lojas, pagos):
    """Pays at its bank one issued boleto not paid yet; whether there was one."""
    for loja in lojas:
        rows = core.boletos(loja.db)
        for (_, bol_id), row in sorted(rows.items()):
            chave = (loja.nome, bol_id)
            if row["BOL_STATUS"] != "E" or chave in pagos:
                continue
            bank = banks.c6 if loja.boletos[bol_id] == C6 else banks.inter
            bank.control("/pay", {"ref": loja.ref(bol_id), "amount": "150.00"})
            pagos.add(chave)
            return True
    return False


def conferir(banks, lojas, pagos):
    """The problems found: a reference registered other than once, a boleto not written back,
    a payment not settled."""
    c6 = [c["external_reference_id"] for c in banks.c6.control("/state")["charges"]]
    inter = [c["cobranca"]["seuNumero"] for c in banks.inter.control("/state")["charges"]]
    problemas = []
    for loja in lojas:
        rows = core.boletos(loja.db)
        for bol_id, conta in loja.boletos.items():
            lista = c6 if conta == C6 else inter
            ref = loja.ref(bol_id)
            row = rows[(loja.empresa, bol_id)]
            if lista.count(ref) != 1:
                problemas.append(f"{loja.nome} BOL_ID {bol_id}: {lista.count(ref)} charge(s)")
            esperado = "B" if (loja.nome, bol_id) in pagos else "E"
            if row["BOL_STATUS"] != esperado:
                problemas.append(f"{loja.nome} BOL_ID {bol_id}: status {row['BOL_STATUS']}, "
                                 f"expected {esperado}")
    return problemas


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--minutos", type=float, default=8)
    ap.add_argument("--trabalho", type=float, default=3, help="minutes with work arriving")
    ap.add_argument("--intervalo", type=int, default=1)
    ap.add_argument("--amostra", type=float, default=5, help="seconds between samples")
    ap.add_argument("--env", action="append", default=[], help="NAME=VALUE for the service")
    args = ap.parse_args()
    agent = program("tervane-agent")

    with tempfile.TemporaryDirectory(prefix="tervane-longo-") as tmp:
        tmp = Path(tmp)
        data = tmp / "programdata" / "Velmora" / "TervaneAgent"
        data.mkdir(parents=True)
        banks = Banks(tmp / "banks", make_certs(tmp / "certs"))
        lojas = []
        proc = None
        try:
            for bank in (banks.c6, banks.inter):
                bank.control("/config", {"polls": 0})
            lojas = [Loja("loja_a", 1, banks.certs), Loja("loja_b", 2, banks.certs)]
            for loja in lojas:  # something to do from the first cycle on
                for _ in range(4):
                    loja.novo()
            banks.write_ajustes(data)
            core.clientes(data, [loja.cliente() for loja in lojas])
            (data / "agent.json").write_text(json.dumps({"intervalo": args.intervalo,
                                                         "dias": 7}))
            env = {k: v for k, v in os.environ.items()
                   if k not in ("ALLUSERSPROFILE", "C6_FBCLIENT")}
            env.update(PROGRAMDATA=str(tmp / "programdata"), TEMP=str(tmp))
            env.update(dict(e.split("=", 1) for e in args.env))
            saida = tmp / "servico_saida.log"
            with saida.open("w") as out:
                proc = subprocess.Popen([agent, "--service"], env=env, stdout=out,
                                        stderr=subprocess.STDOUT, cwd=tmp)
            inicio = time.monotonic()
            fim, fim_trabalho = inicio + args.minutos * 60, inicio + args.trabalho * 60
            amostras, pagos = [], set()
            proxima_amostra = proxima_obra = inicio
            vez = 0
            while time.monotonic() < fim:
                agora = time.monotonic()
                if proc.poll() is not None:
                    sys.exit(f"the service ended early:\n{saida.read_text()[-3000:]}")
                if agora < fim_trabalho and agora >= proxima_obra:
                    vez += 1
                    lojas[vez % 2].novo()
                    if vez % 2 == 0:
                        pagar_um(banks, lojas, pagos)
                    proxima_obra = agora + 2
                if agora >= proxima_amostra:
                    n, erros = ciclos(saida)
                    amostras.append((agora - inicio, n, erros, *proc_status(proc.pid)))
                    proxima_amostra = agora + args.amostra
                time.sleep(0.2)
            # The last payments settle, the last boletos go out.
            time.sleep(max(5, 3 * args.intervalo))
            problemas = conferir(banks, lojas, pagos)
        finally:
            if proc is not None and proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
            banks.stop()
            for loja in lojas:
                erp.drop_erp(loja.db)

    relatorio(amostras, args, sum(len(l.boletos) for l in lojas), len(pagos), problemas)


def relatorio(amostras, args, n_boletos, n_pagos, problemas):
    print(f"{args.minutos:g} min, interval {args.intervalo} s, 2 clients; work arriving for "
          f"the first {args.trabalho:g} min ({n_boletos} boletos, {n_pagos} payments)"
          + (f"; service environment {' '.join(args.env)}" if args.env else ""))
    print(f"\n{'time (s)':>9}{'cycles':>8}{'failed':>8}{'RSS (kB)':>10}{'anon (kB)':>11}"
          f"{'threads':>9}{'files':>7}")
    passo = max(1, len(amostras) // 24)
    for t, n, erros, rss, anon, threads, files in amostras[::passo] + amostras[-1:]:
        print(f"{t:>9.0f}{n:>8}{erros:>8}{rss:>10}{anon:>11}{threads:>9}{files:>7}")

    def parte(nome, de, ate):
        pts = [a for a in amostras if de <= a[0] < ate]
        k = inclinacao([(a[1], a[3]) for a in pts])
        if k is None:
            print(f"  {nome}: too few samples")
            return None
        k_anon = inclinacao([(a[1], a[4]) for a in pts])
        k_min = inclinacao([(a[0] / 60, a[3]) for a in pts])
        print(f"  {nome}: {pts[-1][1] - pts[0][1]} cycles, RSS {pts[0][3]} -> {pts[-1][3]} kB, "
              f"{k * 1000:+.1f} kB per 1,000 cycles (anonymous {k_anon * 1000:+.1f}; "
              f"{k_min:+.1f} kB per minute); threads "
              f"{min(a[5] for a in pts)}..{max(a[5] for a in pts)}, files "
              f"{min(a[6] for a in pts)}..{max(a[6] for a in pts)}")
        return k * 1000

    print("\ngrowth after the first minute")
    parte("work arriving", 60, args.trabalho * 60)
    # The first minute of the steady part still settles the last of the work.
    constante = parte("same work every cycle", args.trabalho * 60 + 30, float("inf"))
    falhos = amostras[-1][2] if amostras else 0
    print(f"\nfailed cycles: {falhos}")
    print("registered once, written back and settled: "
          + ("yes" if not problemas else f"NO\n    " + "\n    ".join(problemas[:20])))
    if constante is not None:
        print(f"steady growth {constante:+.1f} kB per 1,000 cycles (goal < {META_KB}): "
              + ("met" if constante < META_KB else "NOT met"))


if __name__ == "__main__":
    main()
