"""The agent's own cycle runs the real issue and reconciliation cycles."""
import json
import subprocess
import time

import pytest

import core
from banks import bank_certs, banks  # noqa: F401
from conftest import program
from core import EMP, ref_c6


@pytest.fixture
def base(erp_db, banks, programdata):
    core.limpar(erp_db)
    core.conta(erp_db, core.C6, "336", banks.certs)
    core.clientes(programdata, [core.cliente(erp_db, bancos=["336"])])
    (programdata / "agent.json").write_text(json.dumps({"intervalo": 1}))
    return erp_db


def esperar(cond, segundos=120):
    fim = time.monotonic() + segundos
    while time.monotonic() < fim:
        got = cond()
        if got:
            return got
        time.sleep(0.2)
    raise AssertionError("not reached in time")


def test_service_issues_and_then_settles(base, banks, programdata):
    core.boleto(base, 1, BOL_VALOR_DOCUMENTO="100.00")
    log = programdata / "tervane_agent.log"
    texto = lambda: log.read_text(encoding="utf-8") if log.exists() else ""  # noqa: E731
    p = subprocess.Popen([program("tervane-agent"), "--service"], stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    try:
        esperar(lambda: "   [ok] C6 emp=1 BOL_ID=1 nosso=0000000001" in texto())
        assert core.emitidos(base) == {(EMP, 1)}
        banks.c6.control("/pay", {"ref": ref_c6(EMP, 1), "amount": "103.50"})
        esperar(lambda: "   [ok] BAIXA BOL_ID=1 pago=103.50 juros=1.50 multa=2.00" in texto())
    finally:
        p.kill()
        p.wait(timeout=10)
    assert core.boletos(base)[(EMP, 1)]["BOL_STATUS"] == "B"
    assert core.SENHA_CLIENTE not in texto()


def test_one_shot_reminders_reconcile_first(base, banks):
    core.boleto(base, 1, BOL_STATUS="E", BOL_NOSSO_NUMERO="0000000009",
                BOL_VALOR_DOCUMENTO="100.00")
    banks.c6.control("/charges", {"id": "c6-1", "external_reference_id": ref_c6(EMP, 1),
                                  "status": "PAID", "payments": [{"amount": "100.00"}]})
    r = subprocess.run([program("tervane-agent"), "--lembretes"], capture_output=True, text=True,
                       timeout=120)
    linhas = core.saida(r)
    assert "[CONCILIAR][loja] empresa 1 conta C6-01 (C6): retornou 1 pago(s)" in linhas
    assert "   [ok] BAIXA BOL_ID=1 pago=100.00 juros=0 multa=0" in linhas
    assert core.boletos(base)[(EMP, 1)]["BOL_STATUS"] == "B"
