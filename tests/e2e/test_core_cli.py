"""tervane-core's command line, its endless loop, and runs of several processes on one base."""
import fcntl
import json
import queue
import subprocess
import threading
import time

import pytest

import core
import erp
from banks import bank_certs, banks  # noqa: F401
from core import C6, EMP, INTER, ref_c6

USO = ("comando: emitir | conciliar | ciclo | loop  [--cliente n] [--dry-run] [--dias N] "
       "[--intervalo S]")
OCUPADA = "outra execucao esta trabalhando nesta base agora — pulando este cliente"


@pytest.fixture
def base(erp_db, banks, programdata):
    core.limpar(erp_db)
    banks.inter.control("/config", {"polls": 0})
    core.contas_padrao(erp_db, banks.certs)
    core.clientes(programdata, [core.cliente(erp_db)])
    return erp_db


class Loop:
    """A running `tervane-core loop`, read line by line."""

    def __init__(self, *args):
        self.proc = subprocess.Popen([core.program("tervane-core"), "loop", *args],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.seen = []

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\n"))

    def until(self, cond, limit=180):
        """Lines up to the first for which cond holds."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=1)
            except queue.Empty:
                assert self.proc.poll() is None, f"loop ended: {self.seen}"
                continue
            self.seen.append(line)
            if cond(line):
                return self.seen
        raise AssertionError(f"not seen in time; so far: {self.seen}")

    def stop(self):
        self.proc.kill()
        self.proc.wait()


@pytest.mark.parametrize("args, clientes, erro", [
    (["--dry-run"], True, USO),
    (["emite"], True, USO),
    (["--cliente", "loja"], True, USO),
    (["emite"], False, "nenhum cliente (ver clientes.json)"),
    (["ciclo", "--cliente", "ninguem"], True, "nenhum cliente (ver clientes.json)"),
    (["ciclo", "--dias"], True, "--dias sem valor"),
    (["ciclo", "--dias", "sete"], True, "--dias precisa de um numero inteiro nao negativo, veio 'sete'"),
    (["loop", "--intervalo", "1.5"], True,
     "--intervalo precisa de um numero inteiro nao negativo, veio '1.5'"),
    (["ciclo", "--cliente"], True, "--cliente sem valor"),
    # what is not a flag of the tool is refused before anything runs
    (["emitir", "--dryrun"], True, "argumento desconhecido: '--dryrun'\n" + USO),
    (["ciclo", "--dias", "3", "7"], True, "argumento desconhecido: '7'\n" + USO),
    (["loop", "--intervalo", " 7"], True,
     "--intervalo precisa de um numero inteiro nao negativo, veio ' 7'"),
    (["ciclo", "--dias", "+7"], True, "--dias precisa de um numero inteiro nao negativo, veio '+7'"),
])
def test_command_line_mistakes(erp_db, programdata, args, clientes, erro):
    core.clientes(programdata, [core.cliente(erp_db)] if clientes else [])
    r = core.core(*args)
    assert (r.returncode, r.stdout, r.stderr) == (1, "", erro + "\n")


def test_no_arguments_is_one_real_ciclo_with_a_week_of_payments(base, banks):
    core.boleto(base, 1)
    r = core.core()
    assert r.returncode == 0, r.stderr
    linhas = core.saida(r)
    assert "   [ok] C6 emp=1 BOL_ID=1 nosso=0000000001" in linhas
    assert linhas[-1] == "[CONCILIAR][loja] empresa 1 conta IN-01 (Inter): retornou 0 pago(s)"
    (lista,) = banks.c6.requests("GET", "/v2/bank_slips")
    assert f"payment_date_from={core.dias(-7)}" in lista["query"]


def test_commands_choose_the_cycles_clients_and_window(base, banks, programdata):
    core.boleto(base, 1)
    core.clientes(programdata, [core.cliente(base, nome="matriz", prod=True),
                                core.cliente(base, nome="filial", bancos=["336"])])
    emitir = core.saida(core.core("emitir", "--cliente", "filial", "--dry-run"))
    assert emitir[0] == "== cliente=filial | base=TESTES =="
    assert [x for x in emitir if "matriz" in x or "CONCILIAR" in x] == []
    assert emitir[-1].startswith("   [dry] emitiria C6 emp=1 BOL_ID=1 ")

    conciliar = core.saida(core.core("conciliar", "--dias", "3"))
    assert conciliar == [
        "== cliente=matriz | base=PROD ==",
        "[CONCILIAR][matriz] empresa 1 conta C6-01 (C6): retornou 0 pago(s)",
        "[CONCILIAR][matriz] empresa 1 conta IN-01 (Inter): retornou 0 pago(s)",
        "== cliente=filial | base=TESTES ==",
        "[CONCILIAR][filial] empresa 1 conta C6-01 (C6): retornou 0 pago(s)"]
    assert {q["query"].split("&")[1] for q in banks.c6.requests("GET", "/v2/bank_slips")} == {
        f"payment_date_from={core.dias(-3)}"}
    assert core.emitidos(base) == set()


SELADA = "dpapi:AQAAANCMnd8BFdERjHoAwE/Cl+sBAAAAJ0ZXE2v1lUeHHKNOBjMRBAQAAAACAAAAAAADZgAAwAAAABAA"


@pytest.mark.parametrize("fora, motivo", [
    ({"database": "/nao/existe/erp.fdb"}, "/nao/existe/erp.fdb"),
    ({"host": "127.0.0.1/1"}, "127.0.0.1/1"),  # a port nothing listens on
    ({"password": SELADA}, "clientes.json: senha protegida de 'fora' (chave password) nao pode "
                           "ser lida nesta maquina")])
def test_a_client_at_fault_is_its_own_in_ciclo_and_loop(base, programdata, fora, motivo):
    core.boleto(base, 1)
    core.clientes(programdata, [core.cliente(base, nome="fora", **fora), core.cliente(base)])
    r = core.core("ciclo")
    # The next client is worked; the exit status still says that one failed.
    assert r.returncode != 0
    assert motivo in r.stderr and SELADA not in r.stdout + r.stderr
    linhas = core.saida(r)
    assert linhas[:2] == ["== cliente=fora | base=TESTES ==", "== cliente=loja | base=TESTES =="]
    assert "   [ok] C6 emp=1 BOL_ID=1 nosso=0000000001" in linhas
    assert core.emitidos(base) == {(EMP, 1)}

    banner = "== cliente=fora | base=TESTES =="
    loop = Loop("--intervalo", "0")
    try:
        vistos = loop.until(lambda x: x == banner and loop.seen.count(banner) == 2)
    finally:
        loop.stop()
    assert vistos[0] == banner
    assert vistos[1].startswith("[erro] ") and motivo in vistos[1]
    assert "== cliente=loja | base=TESTES ==" in vistos[2:]


def test_loop_never_runs_dry_and_does_not_pause_with_interval_zero(base):
    core.boleto(base, 1)
    loop = Loop("--dry-run", "--intervalo", "0")
    banners = []
    try:
        vistos = loop.until(lambda x: x.startswith("== cliente") and
                            len(banners.append(x) or banners) == 3)
    finally:
        loop.stop()
    assert "   [ok] C6 emp=1 BOL_ID=1 nosso=0000000001" in vistos
    assert not [x for x in vistos if "[dry]" in x]
    assert core.emitidos(base) == {(EMP, 1)}


def test_loop_reports_a_write_back_error_and_goes_on(base, banks, programdata):
    banks.write_ajustes(programdata, EM_VOO=1)  # one at a time: the other boleto comes later
    core.boleto(base, 1)
    core.boleto(base, 2)
    banks.c6.control("/script", {"path": "/v2/bank_slips", "method": "POST", "status": 201,
                                 "delay": 6, "body": {"payment_method": {"bank_slip": {
                                     "our_number": "777", "digitable_line": "1"}}}})
    loop = Loop("--intervalo", "0")
    try:
        deadline = time.monotonic() + 60
        while not banks.c6.requests("POST", "/v2/bank_slips"):
            assert time.monotonic() < deadline, "no issue request reached the bank"
            time.sleep(0.05)
        ref = json.loads(banks.c6.requests("POST", "/v2/bank_slips")[0]["body"])
        bol = 1 if ref["external_reference_id"] == ref_c6(EMP, 1) else 2
        erp.execute(base, f"delete from TB_BOLETO where BOL_ID = {bol};")
        vistos = loop.until(lambda x: x.startswith("   [ok] C6"))
    finally:
        loop.stop()
    erros = [x for x in vistos if x.startswith("[erro] ")]
    assert erros == [f"[erro] EMITIDO no banco (nosso=777) mas UPDATE TB_BOLETO emp=1 "
                     f"BOL_ID={bol} afetou 0 linha(s) — ABORTANDO p/ nao duplicar. Gravar o nosso "
                     "numero MANUALMENTE nesse boleto antes de rodar de novo."]
    assert vistos.index(erros[0]) < vistos.index(f"   [ok] C6 emp=1 BOL_ID={3 - bol} "
                                                 "nosso=0000000001")
    assert core.emitidos(base) == {(EMP, 3 - bol)}


def test_a_base_held_by_another_run_is_skipped_without_failing(base, programdata):
    core.boleto(base, 1)
    assert core.core("conciliar").returncode == 0  # a real run leaves the lock file
    (arquivo,) = programdata.glob("trava_*.lock")
    with open(arquivo, "a") as f:
        fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
        r = core.core("ciclo")
        assert r.returncode == 0, r.stderr
        assert core.saida(r) == ["== cliente=loja | base=TESTES ==",
                                 f"[EMITIR][loja] {OCUPADA}", f"[CONCILIAR][loja] {OCUPADA}"]
        assert core.emitidos(base) == set()
        dry = core.saida(core.core("ciclo", "--dry-run"))
        assert [x for x in dry if "[dry] emitiria C6 emp=1 BOL_ID=1 " in x]
        assert not [x for x in dry if OCUPADA in x]
    r = core.core("emitir")
    assert "   [ok] C6 emp=1 BOL_ID=1 nosso=0000000001" in core.saida(r)


def test_two_runs_started_together_register_each_boleto_once(base, banks):
    for i in range(1, 16):
        core.boleto(base, i)
    for i in range(16, 21):
        core.boleto(base, i, INTER)
    runs = [subprocess.Popen([core.program("tervane-core"), "ciclo"], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True) for _ in range(2)]
    saidas = [p.communicate(timeout=300) for p in runs]
    assert [p.returncode for p in runs] == [0, 0], saidas
    c6 = [json.loads(q["body"])["external_reference_id"]
          for q in banks.c6.requests("POST", "/v2/bank_slips")]
    inter = [json.loads(q["body"])["seuNumero"]
             for q in banks.inter.requests("POST", "/cobranca/v3/cobrancas")]
    assert sorted(c6) == sorted(ref_c6(EMP, i) for i in range(1, 16))
    assert sorted(inter) == sorted(core.ref_inter(EMP, i) for i in range(16, 21))
    assert core.emitidos(base) == {(EMP, i) for i in range(1, 21)}
    assert {C6, INTER} == {r["BOL_CONTA"] for r in core.boletos(base).values()}
