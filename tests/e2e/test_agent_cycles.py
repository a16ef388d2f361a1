"""tervane-agent --service runs the real issue and reconciliation cycles, as an installed
service would, against a real ERP and the sandbox banks."""
import json
import os
import signal
import subprocess
import time
from datetime import datetime, timedelta

import pytest

import core
import erp
import avisos
from calendario import dia_util
from avisos import lancar, terminar
from banks import bank_certs, banks  # noqa: F401
from conftest import program
from core import C6, EMP, INTER, ref_c6, ref_inter
from mailservers import smtp_server  # noqa: F401


def esperar(cond, segundos=60):
    fim = time.time() + segundos
    while time.time() < fim:
        if cond():
            return True
        time.sleep(0.3)
    return False


def test_service_issues_then_settles_and_logs_each_progress_line(erp_db, banks, programdata,
                                                                 tmp_path):
    core.limpar(erp_db)
    banks.inter.control("/config", {"polls": 0})
    core.contas_padrao(erp_db, banks.certs)
    core.boleto(erp_db, 1, C6, BOL_VALOR_DOCUMENTO="100.00")
    core.boleto(erp_db, 2, INTER, BOL_VALOR_DOCUMENTO="80.00")
    core.clientes(programdata, [core.cliente(erp_db)])
    (programdata / "agent.json").write_text(json.dumps({"intervalo": 1}), encoding="utf-8")

    proc = subprocess.Popen([program("tervane-agent"), "--service"], cwd=tmp_path,
                            env=dict(os.environ), stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    try:
        assert esperar(lambda: core.emitidos(erp_db) == {(1, 1), (1, 2)}), \
            (programdata / "tervane_agent.log").read_text(encoding="utf-8")
        banks.c6.control("/pay", {"ref": ref_c6(EMP, 1), "amount": "103.50"})
        banks.inter.control("/pay", {"ref": ref_inter(EMP, 2), "amount": 80.0})
        assert esperar(lambda: {k for k, r in core.boletos(erp_db).items()
                                if r["BOL_STATUS"] == "B"} == {(1, 1), (1, 2)}), \
            (programdata / "tervane_agent.log").read_text(encoding="utf-8")
    finally:
        proc.send_signal(signal.SIGTERM)
        out, err = proc.communicate(timeout=20)
    # A stop request ends the service even though the Firebird client traps the signal.
    assert proc.returncode == 128 + signal.SIGTERM, err

    # Settled once each, with the surplus of the C6 payment split into fine and interest.
    rows = erp.query(erp_db, "select BOLR_ID, BOLR_VALOR_RECEBIDO, BOLR_VALOR_MORA_JUROS "
                             "from TB_BOLETO_RETORNO order by BOLR_ID")
    assert sorted(r["BOLR_VALOR_RECEBIDO"] for r in rows) == ["103.50", "80.00"]
    log = (programdata / "tervane_agent.log").read_text(encoding="utf-8")
    lines = [ln[20:] for ln in log.splitlines()]
    assert "[EMITIR][loja] empresa 1 conta C6-01 (C6): 1 pendente(s)" in lines
    assert "   [ok] C6 emp=1 BOL_ID=1 nosso=0000000001" in lines
    assert any(ln.startswith("[CONCILIAR][loja] empresa 1 conta C6-01 (C6): retornou 1 pago(s)")
               for ln in lines), log
    assert "[ERRO]" not in log
    # Progress goes to the log, not to the service's console.
    assert "[EMITIR]" not in out
    assert core.SENHA_CLIENTE not in log + out + err


SELADA = "dpapi:AQAAANCMnd8BFdERjHoAwE/Cl+sBAAAAJ0ZXE2v1lUeHHKNOBjMRBAQAAAACAAAAAAADZgAAwAAAABAA"


def proximo_dia_util():
    """10:00 of the next business day whose third day on is one too (a D-3 reminder is due for
    a boleto due then): the reminder gate is open, the banks' windows still hold today's real
    payments."""
    d = datetime.now() + timedelta(days=1)
    while not (dia_util(d.date()) and dia_util(d.date() + timedelta(days=3))):
        d += timedelta(days=1)
    return d.replace(hour=10, minute=0, second=0, microsecond=0)


@pytest.mark.parametrize("fora, motivo", [
    ({"host": "127.0.0.1/1"}, "127.0.0.1/1"),  # a port nothing listens on
    ({"password": SELADA}, "clientes.json: senha protegida de 'fora' (chave password) nao pode "
                           "ser lida nesta maquina")], ids=["porta", "senha-selada"])
def test_a_client_at_fault_keeps_no_other_client_from_its_cycle(erp_db, banks, programdata,
                                                                tmp_path, smtp_server, fora,
                                                                motivo):
    relay = smtp_server()
    quando = proximo_dia_util()
    core.limpar(erp_db)
    banks.inter.control("/config", {"polls": 0})
    core.contas_padrao(erp_db, banks.certs)
    venc = (quando.date() + timedelta(days=3)).isoformat()  # the D-3 reminder is due
    core.boleto(erp_db, 1, C6, BOL_DT_VENCIMENTO=venc)
    core.boleto(erp_db, 2, C6, BOL_DT_VENCIMENTO=venc)
    lembretes = {"ativo": True, "desde": "2020-01-01", "canais": ["email"],
                 "email": {"modo": "vm_email", "host": "127.0.0.1", "porta": relay.port}}
    core.clientes(programdata, [core.cliente(erp_db, nome="fora", lembretes=lembretes, **fora),
                                core.cliente(erp_db, lembretes=lembretes)])
    (programdata / "agent.json").write_text(json.dumps({"intervalo": 1}), encoding="utf-8")
    log = programdata / "tervane_agent.log"

    p = lancar("tervane-agent", "--service", quando=quando, tmp=tmp_path, sono=False)
    try:
        assert esperar(lambda: core.emitidos(erp_db) == {(1, 1), (1, 2)}), log.read_text()
        assert esperar(lambda: len(relay.messages()) == 2), log.read_text()
        banks.c6.control("/pay", {"ref": ref_c6(EMP, 1), "amount": "150.00"})
        assert esperar(lambda: core.boletos(erp_db)[(1, 1)]["BOL_STATUS"] == "B"), log.read_text()
    finally:
        p.send_signal(signal.SIGTERM)
        terminar(p, timeout=30)
    linhas = [ln[20:] for ln in log.read_text(encoding="utf-8").splitlines()]
    # The client at fault gets its own lines on every cycle, billing and reminders alike.
    assert sum(ln.startswith("[ERRO][fora] ") and motivo in ln for ln in linhas) >= 2, linhas
    assert any(ln.startswith("[lembretes][fora] ") and motivo in ln for ln in linhas), linhas
    assert sum(ln.startswith("[lembretes][loja] RESUMO: 2 enviados") for ln in linhas) == 1
    assert sorted(m["rcpt_tos"] for m in relay.messages()) == [["financeiro@example.com"]] * 2
    assert SELADA not in log.read_text(encoding="utf-8")
    assert not (programdata / "lembretes_last.txt").exists()  # fora's day is still open


def test_clock_set_back_an_hour_then_a_day_forward_while_the_service_runs(erp_db, programdata,
                                                                          tmp_path, smtp_server):
    """An NTP correction and a wrong BIOS clock fixed, under faketime reading its time from a
    file the test replaces; the monotonic clock goes on as on a real machine. The day's
    reminders are not sent again after the step back, the next day's go once, and the
    service's one-second pause neither stalls nor runs ahead across the steps."""
    relay = smtp_server()
    dia = proximo_dia_util()
    while not (dia_util(dia.date() + timedelta(days=1)) and dia_util(dia.date())
               and dia_util(dia.date() + timedelta(days=3))):  # tomorrow's gate opens too
        dia += timedelta(days=1)
    amanha = dia + timedelta(days=1)
    avisos.limpar(erp_db)
    avisos.emitido(erp_db, 1, (dia + timedelta(days=3)).date())  # D-3 today, D-3 tomorrow
    avisos.emitido(erp_db, 2, amanha.date())  # D-3 today, D+0 tomorrow
    avisos.clientes(programdata, erp_db, nome="loja", lembretes={
        "ativo": True, "desde": "2020-01-01", "canais": ["email"],
        "email": {"modo": "vm_email", "host": "127.0.0.1", "porta": relay.port}})
    (programdata / "agent.json").write_text(json.dumps({"intervalo": 1}), encoding="utf-8")
    relogio = tmp_path / "relogio.txt"

    def acertar(quando):
        """The clock file replaced whole: read while half written, libfaketime gives the
        real time."""
        novo = tmp_path / "relogio.novo"
        novo.write_text(quando.strftime("@%Y-%m-%d %H:%M:%S"))
        os.replace(novo, relogio)

    acertar(dia)
    env = dict(os.environ, LD_PRELOAD=avisos.FAKETIME_LIB, FAKETIME_TIMESTAMP_FILE=str(relogio),
               FAKETIME_NO_CACHE="1", FAKETIME_DONT_FAKE_MONOTONIC="1")
    saida = tmp_path / "servico_saida.log"
    marcador = programdata / "lembretes_last.txt"
    log = programdata / "tervane_agent.log"

    def ciclos():
        return [ln for ln in saida.read_text().splitlines() if ln.endswith(" ciclo concluido")]

    def tres_ciclos(carimbo):
        """Three cycles after a step, stamped with the stepped clock: a pause measured on the
        wall clock would hold them an hour, or let them run back to back."""
        antes = len(ciclos())
        inicio = time.monotonic()
        assert esperar(lambda: len(ciclos()) >= antes + 4, 30), log.read_text()
        assert time.monotonic() - inicio >= 2
        assert all(ln.startswith(carimbo) for ln in ciclos()[antes + 1:]), ciclos()

    with saida.open("w") as out:
        p = subprocess.Popen([program("tervane-agent"), "--service"], env=env, cwd=tmp_path,
                             stdout=out, stderr=subprocess.STDOUT)
    try:
        assert esperar(lambda: marcador.exists() and len(relay.messages()) == 2), log.read_text()
        assert marcador.read_text() == dia.date().isoformat()
        acertar(dia.replace(hour=9))
        tres_ciclos(dia.strftime("%Y-%m-%d 09:00:"))
        assert len(relay.messages()) == 2 and marcador.read_text() == dia.date().isoformat()
        acertar(amanha)
        assert esperar(lambda: marcador.read_text() == amanha.date().isoformat()), log.read_text()
        tres_ciclos(amanha.strftime("%Y-%m-%d 10:00:"))
    finally:
        p.send_signal(signal.SIGTERM)
        p.wait(timeout=30)
    assert sorted(m["rcpt_tos"] for m in relay.messages()) == [
        ["pagador1@example.com"], ["pagador2@example.com"], ["pagador2@example.com"]]
    linhas = [ln[20:] for ln in log.read_text(encoding="utf-8").splitlines()]
    for d in (dia, amanha):
        assert sum(ln.startswith(f"[lembretes][loja] hoje {d.date().isoformat()} ")
                   for ln in linhas) == 1, linhas
