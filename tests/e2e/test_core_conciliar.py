"""The reconciliation cycle through tervane-core against a real ERP and the sandbox banks."""
from contextlib import contextmanager
from datetime import date

import pytest

import core
import erp
from banks import bank_certs, banks  # noqa: F401
from core import C6, EMP, ref_c6, ref_inter

INTER2 = "IN-02"
HOJE = date.today().isoformat()


@pytest.fixture
def base(erp_db, banks, programdata):
    core.limpar(erp_db)
    core.conta(erp_db, C6, "336", banks.certs)
    core.conta(erp_db, core.INTER, "077", banks.certs, cert="inter-client")
    # Company 2 banks at Inter only, with interest and no fine.
    core.conta(erp_db, INTER2, "077", banks.certs, empresa=2, cert="inter-client",
               BOLC_MULTA_VALOR=None, BOLC_CARTEIRA="112")
    core.clientes(programdata, [core.cliente(erp_db)])
    return erp_db


def emitido(db, bol, conta=C6, empresa=EMP, **cols):
    base = {"BOL_STATUS": "E", "BOL_NOSSO_NUMERO": f"{bol:010d}", "BOL_CARTEIRA": "21",
            "BOL_VALOR_DOCUMENTO": "100.00", "BOL_DT_VENCIMENTO": "2024-06-05"}
    base.update(cols)
    core.boleto(db, bol, conta, empresa=empresa, **base)


def pago_c6(banks, ref, payments=None, **extra):
    charge = {"id": f"c6-{ref}", "external_reference_id": ref, "status": "PAID",
              "payments": payments if payments is not None else [
                  {"amount": "100.00", "payment_date": HOJE, "credit_date": HOJE}]}
    charge.update(extra)
    banks.c6.control("/charges", charge)


def pago_inter(banks, ref, valor, recebido, dia=HOJE):
    banks.inter.control("/charges", {"cobranca": {
        "codigoSolicitacao": f"cod-{ref}", "seuNumero": ref, "dataEmissao": HOJE,
        "dataVencimento": "2024-06-05", "valorNominal": valor, "valorTotalRecebido": recebido,
        "situacao": "RECEBIDO", "dataSituacao": dia}})


def retorno(db):
    return {(int(r["BOLR_EMPRESA"]), int(r["BOLR_ID"])): r
            for r in erp.query(db, "select * from TB_BOLETO_RETORNO")}


def recebimento(db, emp, rec):
    return erp.query(db, f"select * from TB_RECEBIMENTO where REC_EMPRESA = {emp} "
                         f"and REC_ID = {rec}")[0]


def test_settlements_split_fine_and_interest_and_write_every_row(base, banks):
    emitido(base, 1, BOL_DOCUMENTO="NF 1/1")
    emitido(base, 2, BOL_STATUS="A", BOL_NOSSO_NUMERO=None)        # "A" is settled too
    emitido(base, 3)                                               # reported without amount or date
    emitido(base, 4)                                               # date-time with a zone
    emitido(base, 5, BOL_STATUS="B", BOL_DT_BAIXA="2024-06-01")    # settled already
    emitido(base, 6, core.INTER)                                   # on another account
    emitido(base, 7, INTER2, empresa=2, BOL_VALOR_DOCUMENTO="150.00", BOL_CARTEIRA="112")
    pago_c6(banks, ref_c6(EMP, 1), [{"amount": "103.50", "payment_date": HOJE}])
    pago_c6(banks, ref_c6(EMP, 2), [{"amount": 100, "payment_date": HOJE}])
    pago_c6(banks, ref_c6(EMP, 3), [])
    pago_c6(banks, ref_c6(EMP, 4), [{"amount": "100.00",
                                     "payment_date": f"{core.dias(-2)}T15:20:00-03:00"}])
    pago_c6(banks, ref_c6(EMP, 5))
    pago_c6(banks, ref_c6(EMP, 6))
    pago_c6(banks, "PEDIDO-0001")                                  # not the system's
    pago_c6(banks, ref_c6(EMP, 8)[:20])                            # "VM" but the wrong length
    pago_inter(banks, ref_inter(2, 7), 150.0, 153.5)

    r = core.core("conciliar")
    assert r.returncode == 0, r.stderr
    assert core.saida(r) == [
        "== cliente=loja | base=TESTES ==",
        "[CONCILIAR][loja] empresa 1 conta C6-01 (C6): retornou 8 pago(s)",
        "   [ok] BAIXA BOL_ID=1 pago=103.50 juros=1.50 multa=2.00",
        "   [ok] BAIXA BOL_ID=2 pago=100.00 juros=0 multa=0",
        "   [ok] BAIXA BOL_ID=3 pago=100.00 juros=0 multa=0",
        "   [ok] BAIXA BOL_ID=4 pago=100.00 juros=0 multa=0",
        f"   [!] pago ext={ref_c6(EMP, 6)} (emp 1 bol 6) sem boleto nesta conta",
        # The Inter stand-in lists every charge to every account: this one is company 2's.
        "[CONCILIAR][loja] empresa 1 conta IN-01 (Inter): retornou 1 pago(s)",
        f"   [!] pago ext={ref_inter(2, 7)} (emp 2 bol 7) sem boleto nesta conta",
        "[CONCILIAR][loja] empresa 2 conta IN-02 (Inter): retornou 1 pago(s)",
        "   [ok] BAIXA BOL_ID=7 pago=153.50 juros=3.50 multa=0",
    ]
    b = core.boletos(base)
    assert {k: (b[k]["BOL_STATUS"], b[k]["BOL_DT_BAIXA"]) for k in b} == {
        (1, 1): ("B", HOJE), (1, 2): ("B", HOJE), (1, 3): ("B", HOJE),
        (1, 4): ("B", core.dias(-2)), (1, 5): ("B", "2024-06-01"), (1, 6): ("E", None),
        (2, 7): ("B", HOJE)}

    rec = recebimento(base, 1, 1)
    assert (rec["REC_STATUS"], rec["REC_ABERTO"], rec["REC_MOVIMENTAR"], rec["REC_JUROS"],
            rec["REC_VALOR_MULTA"]) == ("BX", "N", "BL", "1.50", "2.00")
    assert rec["REC_ULTIMA_ALTERACAO"].startswith(HOJE)
    assert recebimento(base, 1, 5)["REC_STATUS"] == "AB"
    assert recebimento(base, 1, 6)["REC_STATUS"] == "AB"

    rows = retorno(base)
    assert sorted(rows) == [(1, 1), (1, 2), (1, 3), (1, 4), (2, 1)]
    um = rows[(1, 1)]
    processado = um.pop("BOLR_DT_PROCESSAMENTO")
    assert processado.startswith(HOJE)
    assert um == {
        "BOLR_EMPRESA": "1", "BOLR_ID": "1", "BOLR_SITUACAO": "LIQUIDADO",
        "BOLR_STATUS_BOLETO": "BX", "BOLR_NOSSO_NUMERO": "0000000001",
        "BOLR_NUMERO_DOCUMENTO": "NF 1/1", "BOLR_VALOR_DOCUMENTO": "100.00",
        "BOLR_VALOR_RECEBIDO": "103.50", "BOLR_VALOR_MORA_JUROS": "3.50",
        "BOLR_DT_VENCIMENTO": "2024-06-05", "BOLR_DT_BAIXA": HOJE, "BOLR_DT_OCORRENCIA": HOJE,
        "BOLR_CARTEIRA": "21", "BOLR_ID_RECEBIMENTO": "1", "BOLR_OCORRENCIA_BANCO": "BO",
        "BOLR_NOME_ARQUIVO_RETORNO": "Api C6"}
    assert rows[(1, 2)]["BOLR_NOSSO_NUMERO"] is None
    assert rows[(1, 4)]["BOLR_DT_BAIXA"] == core.dias(-2)
    inter = rows[(2, 1)]
    assert (inter["BOLR_NOME_ARQUIVO_RETORNO"], inter["BOLR_VALOR_RECEBIDO"],
            inter["BOLR_VALOR_MORA_JUROS"], inter["BOLR_CARTEIRA"]) == (
        "Api C6", "153.50", "3.50", "112")
    assert (recebimento(base, 2, 7)["REC_JUROS"], recebimento(base, 2, 7)["REC_VALOR_MULTA"]) == (
        "3.50", "0.00")

    # The same paid list again: only the payment that fits no boleto of the account speaks.
    antes = core.dump(base)
    again = core.core("conciliar")
    assert again.returncode == 0, again.stderr
    assert [x for x in core.saida(again) if x.startswith("   ")] == [
        f"   [!] pago ext={ref_c6(EMP, 6)} (emp 1 bol 6) sem boleto nesta conta",
        f"   [!] pago ext={ref_inter(2, 7)} (emp 2 bol 7) sem boleto nesta conta"]
    assert core.dump(base) == antes


def test_dry_run_asks_for_the_paid_list_and_writes_nothing(base, banks):
    emitido(base, 1)
    emitido(base, 2)
    pago_c6(banks, ref_c6(EMP, 1), [{"amount": "103.50", "payment_date": HOJE}])
    pago_c6(banks, ref_c6(EMP, 2), [])
    antes = core.dump(base)

    r = core.core("conciliar", "--dry-run")
    assert r.returncode == 0, r.stderr
    linhas = core.saida(r)
    assert f"   [dry] baixaria emp=1 BOL_ID=1 pago=103.50 dt={HOJE} (juros=1.50 multa=2.00)" in linhas
    assert f"   [dry] baixaria emp=1 BOL_ID=2 pago=100.00 dt={HOJE} (juros=0 multa=0)" in linhas
    assert core.dump(base) == antes
    assert [q["path"] for q in banks.c6.requests()] == ["/v1/auth/", "/v2/bank_slips"]
    assert [q["path"] for q in banks.inter.requests()] == [
        "/oauth/v2/token", "/cobranca/v3/cobrancas", "/oauth/v2/token", "/cobranca/v3/cobrancas"]


@contextmanager
def outro_escritor(db, quando):
    """The ERP's own return processing writes the id we are about to insert, when `quando`
    holds, between our read and our insert: a trigger doing it in a transaction of its own that
    commits at once."""
    erp.execute(db, f"""
set term ^ ;
create or alter trigger TR_OUTRO_ESCRITOR for TB_BOLETO_RETORNO before insert as
begin
  if (new.BOLR_NOME_ARQUIVO_RETORNO = 'Api C6' and {quando}) then
    in autonomous transaction do
      insert into TB_BOLETO_RETORNO (BOLR_EMPRESA, BOLR_ID, BOLR_NOME_ARQUIVO_RETORNO)
      values (new.BOLR_EMPRESA, new.BOLR_ID, 'retorno do ERP');
end^
set term ; ^""")
    try:
        yield
    finally:
        erp.execute(db, "drop trigger TR_OUTRO_ESCRITOR;")


def conciliar_um_pago(db, banks):
    emitido(db, 1)
    pago_c6(banks, ref_c6(EMP, 1), [{"amount": "100.00", "payment_date": HOJE}])
    return core.core("conciliar")


def test_a_bank_return_id_taken_meanwhile_is_read_again(base, banks):
    with outro_escritor(base, "new.BOLR_ID = 1"):
        r = conciliar_um_pago(base, banks)
    assert r.returncode == 0, r.stderr
    assert "   [ok] BAIXA BOL_ID=1 pago=100.00 juros=0 multa=0" in core.saida(r)
    rows = retorno(base)
    assert {k: v["BOLR_NOME_ARQUIVO_RETORNO"] for k, v in rows.items()} == {
        (1, 1): "retorno do ERP", (1, 2): "Api C6"}
    assert rows[(1, 2)]["BOLR_ID_RECEBIMENTO"] == "1"
    assert core.boletos(base)[(1, 1)]["BOL_STATUS"] == "B"


def test_a_bank_return_id_always_taken_gives_up_and_writes_nothing(base, banks):
    # Every id we try is taken first: after its tries the settlement fails the account, and
    # neither the boleto nor its receivable is left changed.
    with outro_escritor(base, "1 = 1"):
        r = conciliar_um_pago(base, banks)
    assert r.returncode == 0, r.stderr
    falhou = [l for l in core.saida(r) if "FALHOU" in l]
    assert len(falhou) == 1 and "violation of PRIMARY or UNIQUE KEY" in falhou[0], falhou
    assert sorted(retorno(base)) == [(1, i) for i in range(1, 21)]
    assert {v["BOLR_NOME_ARQUIVO_RETORNO"] for v in retorno(base).values()} == {"retorno do ERP"}
    assert core.boletos(base)[(1, 1)]["BOL_STATUS"] == "E"
    assert recebimento(base, 1, 1)["REC_STATUS"] != "BX"


def test_a_failing_account_leaves_its_payments_for_later(base, banks):
    emitido(base, 1)
    emitido(base, 7, INTER2, empresa=2)
    pago_c6(banks, ref_c6(EMP, 1))
    pago_inter(banks, ref_inter(2, 7), 100.0, 100.0)
    banks.c6.control("/script", {"path": "/v2/bank_slips", "method": "GET", "status": 503,
                                 "body": {"message": "em manutencao"}})

    r = core.core("conciliar")
    assert r.returncode == 0, r.stderr
    linhas = core.saida(r)
    assert linhas[1] == ('[CONCILIAR][loja] empresa 1 conta C6-01 (C6) FALHOU: consulta pagos '
                         'conta C6-01: 503 {"message": "em manutencao"} — pulando p/ proxima conta')
    assert "   [ok] BAIXA BOL_ID=7 pago=100.00 juros=0 multa=0" in linhas
    assert core.boletos(base)[(1, 1)]["BOL_STATUS"] == "E"
