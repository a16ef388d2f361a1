"""Months on a shop's machine: a payment made while the agent was off, or while an account kept
failing, is settled by the first run after it, and its payer is not reminded. tervane-core and
the agent's one-shot reminder run under faketime against a real ERP and the bank stand-ins,
which refuse a C6 paid list whose dates are more than 60 days apart."""
import json
from datetime import date, datetime, timedelta

import pytest

import core
from avisos import rodar
from banks import bank_certs, banks  # noqa: F401
from core import C6, EMP, INTER, ref_c6, ref_inter
from mailservers import smtp_server  # noqa: F401

# The agent's first day, a month ahead of the real one: the stand-ins take due dates from their
# own (real) today on, and the client certificates are valid from now.
D0 = datetime.combine(date.today() + timedelta(days=30), datetime.min.time()).replace(hour=10)
TAG = "[CONCILIAR][loja]"
LINHA_C6 = f"{TAG} empresa 1 conta C6-01 (C6)"
LINHA_INTER = f"{TAG} empresa 1 conta IN-01 (Inter)"


def dia(n):
    return (D0 + timedelta(days=n)).date().isoformat()


@pytest.fixture
def base(erp_db, banks, programdata):
    """Company 1 with a C6 and an Inter account, each with open boletos due on day 10."""
    core.limpar(erp_db)
    core.contas_padrao(erp_db, banks.certs)
    banks.inter.control("/config", {"polls": 0})
    for bol, conta in ((1, C6), (2, C6), (5, C6), (3, INTER), (4, INTER)):
        core.boleto(erp_db, bol, conta, BOL_DT_VENCIMENTO=dia(10),
                    BOL_EMAIL=f"pagador{bol}@example.com")
    core.clientes(programdata, [core.cliente(erp_db)])
    return erp_db


def corre(tmp, n, *args, prog="tervane-core"):
    """A run on day n of the agent's life; its lines without the one-time capture notice."""
    r = rodar(prog, *args, quando=D0 + timedelta(days=n), tmp=tmp)
    assert r.returncode == 0, r
    assert core.SENHA_CLIENTE not in r.stdout + r.stderr
    r.lines = [x for x in r.lines if not x.startswith("   [SCHEMA]")]
    return r


def pagar(banks, bol, n):
    if bol in (3, 4):
        banks.inter.control("/pay", {"ref": ref_inter(EMP, bol), "date": dia(n)})
    else:
        banks.c6.control("/pay", {"ref": ref_c6(EMP, bol), "date": dia(n)})


def estados(db):
    return {bol: (r["BOL_STATUS"], r["BOL_DT_BAIXA"]) for (_, bol), r in core.boletos(db).items()}


def consultas(banks):
    """Each paid-list query so far, (first day, last day), C6's and Inter's."""
    def campos(q):
        return dict(kv.split("=", 1) for kv in q["query"].split("&"))
    c6 = [campos(q) for q in banks.c6.requests("GET", "/v2/bank_slips")]
    inter = [campos(q) for q in banks.inter.requests("GET", "/cobranca/v3/cobrancas")]
    return ([(q["payment_date_from"], q["payment_date_to"]) for q in c6],
            [(q["dataInicial"], q["dataFinal"]) for q in inter
             if q.get("filtrarDataPor") == "PAGAMENTO"])


def novos(banks, antes):
    c6, inter = consultas(banks)
    return c6[len(antes[0]):], inter[len(antes[1]):]


def test_payments_made_while_the_machine_was_off_are_settled_and_not_reminded(
        base, banks, programdata, smtp_server, tmp_path):
    relay = smtp_server()
    cli = core.cliente(base, lembretes={
        "ativo": True, "desde": "2020-01-01", "canais": ["email"], "max_atraso_dias": 365,
        "email": {"modo": "vm_email", "host": "127.0.0.1", "porta": relay.port}})
    core.clientes(programdata, [cli])
    datas = programdata / "conciliacao.json"

    r = corre(tmp_path, 0, "ciclo")
    assert core.emitidos(base) == {(EMP, b) for b in (1, 2, 3, 4, 5)}, r
    assert f"{LINHA_C6}: retornou 0 pago(s)" in r.lines
    assert f"{LINHA_INTER}: retornou 0 pago(s)" in r.lines
    assert consultas(banks) == ([(dia(-7), dia(0))], [(dia(-7), dia(0))])  # a first run: dias
    guardado = json.loads(datas.read_text(encoding="utf-8"))
    assert sorted((e["empresa"], e["conta"], e["ate"]) for e in guardado) == [
        (1, C6, dia(0)), (1, INTER, dia(0))]

    # Paid on day 2; the machine stays off until day 20.
    pagar(banks, 1, 2)
    pagar(banks, 3, 2)
    antes = consultas(banks)
    seco = corre(tmp_path, 20, "conciliar", "--dry-run")
    assert f"{LINHA_C6}: ultima conciliacao completa em {dia(0)}; consultando desde {dia(-1)}" \
        in seco.lines
    assert f"   [dry] baixaria emp=1 BOL_ID=1 pago=150.00 dt={dia(2)} (juros=0 multa=0)" \
        in seco.lines
    assert json.loads(datas.read_text(encoding="utf-8")) == guardado  # read, never moved
    assert novos(banks, antes) == ([(dia(-1), dia(20))], [(dia(-1), dia(20))])

    r = corre(tmp_path, 20, "conciliar")
    assert r.lines[1:] == [
        f"{LINHA_C6}: ultima conciliacao completa em {dia(0)}; consultando desde {dia(-1)}",
        f"{LINHA_C6}: retornou 1 pago(s)",
        "   [ok] BAIXA BOL_ID=1 pago=150.00 juros=0 multa=0",
        f"{LINHA_INTER}: ultima conciliacao completa em {dia(0)}; consultando desde {dia(-1)}",
        f"{LINHA_INTER}: retornou 1 pago(s)",
        "   [ok] BAIXA BOL_ID=3 pago=150.00 juros=0 multa=0"], r
    assert estados(base)[1] == ("B", dia(2)) and estados(base)[3] == ("B", dia(2))

    # Paid on day 25; the next run is the reminder run on day 100, 80 days later.
    pagar(banks, 2, 25)
    pagar(banks, 4, 25)
    antes = consultas(banks)
    r = corre(tmp_path, 100, "--lembretes", prog="tervane-agent")
    c6, inter = novos(banks, antes)
    # Oldest first, at most 60 days between the dates of each query.
    assert c6 == [(dia(19), dia(79)), (dia(80), dia(100))], r
    assert inter == c6
    assert f"{LINHA_C6}: ultima conciliacao completa em {dia(20)}; consultando desde {dia(19)}" \
        in r.lines
    assert "   [ok] BAIXA BOL_ID=2 pago=150.00 juros=0 multa=0" in r.lines
    assert "   [ok] BAIXA BOL_ID=4 pago=150.00 juros=0 multa=0" in r.lines
    assert estados(base) == {1: ("B", dia(2)), 2: ("B", dia(25)), 3: ("B", dia(2)),
                             4: ("B", dia(25)), 5: ("E", None)}
    # Only the payer who has not paid hears from us.
    assert [m["rcpt_tos"] for m in relay.messages()] == [["pagador5@example.com"]], r
    assert sorted(e["ate"] for e in json.loads(datas.read_text(encoding="utf-8"))) == [
        dia(100), dia(100)]


def test_an_account_failing_for_two_weeks_catches_up_when_it_works_again(base, banks, tmp_path):
    corre(tmp_path, 0, "ciclo")
    pagar(banks, 1, 2)
    pagar(banks, 3, 2)
    # C6 refuses the paid list from day 1 to day 14; Inter works.
    banks.c6.control("/script", {"path": "/v2/bank_slips", "method": "GET", "status": 503,
                                 "body": {"message": "em manutencao"}, "times": 3})
    for n in (1, 7, 14):
        r = corre(tmp_path, n, "conciliar")
        assert (f"{LINHA_C6} FALHOU: consulta pagos conta C6-01: 503 "
                '{"message": "em manutencao"} — pulando p/ proxima conta') in r.lines, r
    assert estados(base)[1] == ("E", None)
    assert estados(base)[3] == ("B", dia(2))  # the Inter account went on, on its own dates

    antes = consultas(banks)
    r = corre(tmp_path, 16, "conciliar")
    assert r.lines[1:4] == [
        f"{LINHA_C6}: ultima conciliacao completa em {dia(0)}; consultando desde {dia(-1)}",
        f"{LINHA_C6}: retornou 1 pago(s)",
        "   [ok] BAIXA BOL_ID=1 pago=150.00 juros=0 multa=0"], r
    assert novos(banks, antes) == ([(dia(-1), dia(16))], [(dia(9), dia(16))])
    assert estados(base)[1] == ("B", dia(2))


def test_a_machine_off_beyond_the_bound_says_what_was_not_asked(base, banks, programdata,
                                                                 tmp_path):
    (programdata / "agent.json").write_text('{"dias_max": 90}', encoding="utf-8")
    corre(tmp_path, 0, "ciclo")
    pagar(banks, 1, 3)    # before the bound: not asked for
    pagar(banks, 2, 60)   # within it
    antes = consultas(banks)
    r = corre(tmp_path, 120, "conciliar", "--dias", "2")
    assert r.lines[1:5] == [
        f"{LINHA_C6}: ultima conciliacao completa em {dia(0)}; consultando desde {dia(30)}",
        f"{LINHA_C6}: pagos de {dia(-1)} a {dia(29)} nao consultados (mais de 90 dia(s) atras; "
        "dias_max em agent.json)",
        f"{LINHA_C6}: retornou 1 pago(s)",
        "   [ok] BAIXA BOL_ID=2 pago=150.00 juros=0 multa=0"], r
    assert novos(banks, antes)[0] == [(dia(30), dia(90)), (dia(91), dia(120))]
    assert estados(base)[1] == ("E", None)
