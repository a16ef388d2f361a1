"""The agent's one-shot reminder run settles paid boletos before it reminds anyone (the
service's cycle is covered by test_agent_cycles.py)."""
import subprocess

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
    return erp_db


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
