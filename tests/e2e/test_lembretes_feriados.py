"""tervane-lembretes on the banking calendar, with the clock moved by faketime and the plain
relay: a boleto due on a day the banks are closed is reminded from the next business day, and
no reminder goes out on a bank holiday unless forced."""
import csv
import re
import subprocess
from datetime import date, datetime, timedelta

import pytest

import avisos
from avisos import emitido, limpar, registros, rodar
from calendario import dia_util
from mailservers import smtp_server  # noqa: F401

STORE = "lembretes_cobranca.sqlite"
TAG = "[lembretes][Loja Centro]"
RESUMO = re.compile(r"^\[lembretes\]\[Loja Centro\] RESUMO: (\d+) enviados")


@pytest.fixture
def relay(smtp_server):
    return smtp_server()


@pytest.fixture
def loja(erp_db, programdata, relay, tmp_path):
    """One client reminding by e-mail; returns a runner at 10:00 of a day that gives the run,
    the messages that arrived during it and the day's reasons."""
    limpar(erp_db)

    def configurar(**lembretes):
        cfg = {"ativo": True, "desde": "2020-01-01", "canais": ["email"],
               "email": {"modo": "vm_email", "host": "127.0.0.1", "porta": relay.port}}
        cfg.update(lembretes)
        avisos.clientes(programdata, erp_db, lembretes=cfg)

    def run(dia, *args):
        antes = len(relay.messages())
        r = rodar("tervane-lembretes", *args, quando=datetime.combine(dia, datetime.min.time())
                  .replace(hour=10), tmp=tmp_path)
        r.mensagens = [m["msg"] for m in relay.messages()[antes:]]
        arquivo = programdata / "lembretes_motivos" / f"motivos_Loja_Centro_{dia}.csv"
        r.motivos = []
        if arquivo.exists():
            with open(arquivo, encoding="utf-8-sig", newline="") as f:
                r.motivos = [(ln["boleto"], ln["estagio"], ln["codigo"])
                             for ln in csv.DictReader(f, delimiter=";")]
        return r

    configurar()
    run.configurar = configurar
    return run


def corpo(m):
    return next(p.get_payload(decode=True).decode() for p in m.walk()
                if p.get_content_type() == "text/plain")


def texto_da_ficha(m, tmp_path):
    [pdf] = [p.get_payload(decode=True) for p in m.walk()
             if p.get_content_type() == "application/pdf"]
    arquivo = tmp_path / "ficha.pdf"
    arquivo.write_bytes(pdf)
    return subprocess.run(["pdftotext", "-layout", str(arquivo), "-"], check=True,
                          capture_output=True, text=True).stdout


def test_a_boleto_due_on_saturday_is_due_on_monday(erp_db, programdata, loja, tmp_path):
    emitido(erp_db, 1, date(2027, 3, 13))  # a Saturday
    dias = [
        (date(2027, 3, 11), None),  # Monday's D-4: too early
        (date(2027, 3, 12), "Lembrete: boleto NF 1 - vence em 3 dias"),
        (date(2027, 3, 15), "Lembrete: boleto NF 1 - vence hoje"),
        (date(2027, 3, 16), "Lembrete: boleto NF 1 - venceu ontem"),
        (date(2027, 3, 17), None),  # D+1 went already
    ]
    vencimento = "Vencimento: 13/03/2027 (pagavel sem encargos ate 15/03/2027)"
    enviadas = []
    for dia, assunto in dias:
        r = loja(dia)
        assert r.returncode == 0, r
        assert [m["Subject"] for m in r.mensagens] == ([assunto] if assunto else []), r
        enviadas += r.mensagens
    assert all(vencimento in corpo(m).splitlines() for m in enviadas)
    # The charge sheet says the same.
    assert vencimento in " ".join(texto_da_ficha(enviadas[0], tmp_path).split())
    assert [(bid, est) for _, bid, est, _, _ in registros(programdata, STORE)] == [
        (1, -3), (1, 0), (1, 1)]


def test_a_boleto_due_on_tiradentes_is_due_the_next_day(erp_db, programdata, loja):
    emitido(erp_db, 2, date(2027, 4, 21))  # a Wednesday
    assert [m["Subject"] for m in loja(date(2027, 4, 20)).mensagens] == [
        "Lembrete: boleto NF 2 - vence em 2 dias"]
    feriado = loja(date(2027, 4, 21))
    assert feriado.returncode == 0, feriado
    assert feriado.lines[-1] == ("feriado bancario (Tiradentes): bancos fechados, sem envios hoje; "
                                 "--force p/ ignorar.")
    assert feriado.mensagens == [] and feriado.motivos == [("2", "D-3", "ja_enviado")]
    hoje = loja(date(2027, 4, 22))
    assert [m["Subject"] for m in hoje.mensagens] == ["Lembrete: boleto NF 2 - vence hoje"]
    assert "Vencimento: 21/04/2027 (pagavel sem encargos ate 22/04/2027)" in corpo(
        hoje.mensagens[0]).splitlines()
    assert [m["Subject"] for m in loja(date(2027, 4, 23)).mensagens] == [
        "Lembrete: boleto NF 2 - venceu ontem"]


def test_nothing_goes_on_a_weekday_bank_holiday_unless_forced(erp_db, programdata, loja):
    natal = date(2028, 12, 25)  # a Monday
    assert natal.weekday() == 0 and not dia_util(natal)
    emitido(erp_db, 3, date(2028, 12, 27))
    r = loja(natal, "--motivos")
    assert r.returncode == 0, r
    assert r.lines[0].startswith(f"{TAG} hoje 2028-12-25 | candidatos abertos: 1 | A ENVIAR: 1 |")
    assert ("   BOL=3 email    D-3  feriado: feriado bancario: bancos fechados hoje -> "
            "pagador3@example.com") in r.lines, r
    assert ("feriado bancario (Natal): bancos fechados, sem envios hoje; --force p/ "
            "ignorar.") in r.lines
    assert r.mensagens == [] and registros(programdata, STORE) == []
    assert r.motivos == [("3", "D-3", "feriado")]
    assert not any(map(RESUMO.match, r.lines))
    forcado = loja(natal, "--force")
    assert [m["Subject"] for m in forcado.mensagens] == ["Lembrete: boleto NF 3 - vence em 2 dias"]
    assert forcado.motivos == [("3", "D-3", "enviado")]


def test_the_clients_own_holidays(erp_db, programdata, loja):
    loja.configurar(feriados=["2027-07-16"])  # a Friday
    emitido(erp_db, 4, date(2027, 7, 16))
    r = loja(date(2027, 7, 16))
    assert r.lines[-1] == ("feriado bancario (feriado local): bancos fechados, sem envios hoje; "
                           "--force p/ ignorar.")
    assert r.mensagens == [] and r.motivos == [("4", "D-3", "feriado")]
    segunda = loja(date(2027, 7, 19))
    assert [m["Subject"] for m in segunda.mensagens] == ["Lembrete: boleto NF 4 - vence hoje"]
    assert "Vencimento: 16/07/2027 (pagavel sem encargos ate 19/07/2027)" in corpo(
        segunda.mensagens[0]).splitlines()
    # A date that is no day is refused, naming the key; nothing is sent.
    loja.configurar(feriados=["2027-02-30"])
    ruim = loja(date(2027, 7, 20))
    assert ruim.returncode != 0 and ruim.mensagens == []
    assert ('clientes.json: cliente \'Loja Centro\': a chave "lembretes.feriados" deve ser uma '
            'lista de datas "AAAA-MM-DD", veio "2027-02-30"') in ruim.stdout + ruim.stderr, ruim
