"""The issue cycle through tervane-core against a real ERP and the sandbox banks."""
import json
import subprocess
import time

import pytest

import core
from banks import bank_certs, banks  # noqa: F401
import erp
from core import C6, EMP, INTER, ref_c6, ref_inter


@pytest.fixture
def base(erp_db, banks):
    core.limpar(erp_db)
    banks.inter.control("/config", {"polls": 0})
    return erp_db


def posts(banco, path):
    return [json.loads(q["body"]) for q in banco.requests("POST", path)]


def c6_slip(our_number):
    return {"id": f"c6-{our_number}", "status": "REGISTERED",
            "payment_method": {"bank_slip": {"our_number": our_number,
                                             "digitable_line": "33690.00009 01234.567890 1"},
                               "pix": {"qr_code": f"pix-{our_number}"}}}


def test_ciclo_issues_at_both_banks_and_writes_everything_back(base, banks, programdata):
    core.contas_padrao(base, banks.certs)
    core.boleto(base, 1, C6, BOL_NOSSO_NUMERO_CORRESPONDENTE="antigo")
    core.boleto(base, 2, INTER, BOL_VALOR_DOCUMENTO="75.50")
    core.clientes(programdata, [core.cliente(base)])

    r = core.core("ciclo")
    assert r.returncode == 0, r.stderr
    assert core.saida(r) == [
        "== cliente=loja | base=TESTES ==",
        "[EMITIR][loja] empresa 1 conta C6-01 (C6): 1 pendente(s)",
        "[EMITIR][loja] empresa 1 conta IN-01 (Inter): 1 pendente(s)",
        "   [ok] C6 emp=1 BOL_ID=1 nosso=0000000001",
        "   [ok] Inter emp=1 BOL_ID=2 nosso=00000000001",
        "[CONCILIAR][loja] empresa 1 conta C6-01 (C6): retornou 0 pago(s)",
        "[CONCILIAR][loja] empresa 1 conta IN-01 (Inter): retornou 0 pago(s)",
    ]
    c6 = banks.c6.control("/state")["charges"][0]
    inter = banks.inter.control("/state")["charges"][0]
    assert c6["external_reference_id"] == ref_c6(EMP, 1)
    assert inter["cobranca"]["seuNumero"] == ref_inter(EMP, 2)

    b = core.boletos(base)
    line = "".join(ch for ch in c6["payment_method"]["bank_slip"]["digitable_line"] if ch.isdigit())
    assert {k: b[(1, 1)][k] for k in ("BOL_STATUS", "BOL_NOSSO_NUMERO", "BOL_LINHA_DIGITAVEL",
                                      "BOL_PIX_COPIA_COLA", "BOL_CONTA", "BOL_CARTEIRA",
                                      "BOL_NOSSO_NUMERO_CORRESPONDENTE")} == {
        "BOL_STATUS": "E", "BOL_NOSSO_NUMERO": "0000000001", "BOL_LINHA_DIGITAVEL": line,
        "BOL_PIX_COPIA_COLA": c6["payment_method"]["pix"]["qr_code"], "BOL_CONTA": C6,
        "BOL_CARTEIRA": "21", "BOL_NOSSO_NUMERO_CORRESPONDENTE": "antigo"}
    assert {k: b[(1, 2)][k] for k in ("BOL_STATUS", "BOL_NOSSO_NUMERO", "BOL_LINHA_DIGITAVEL",
                                      "BOL_PIX_COPIA_COLA", "BOL_CARTEIRA",
                                      "BOL_NOSSO_NUMERO_CORRESPONDENTE")} == {
        "BOL_STATUS": "E", "BOL_NOSSO_NUMERO": "00000000001",
        "BOL_LINHA_DIGITAVEL": inter["boleto"]["linhaDigitavel"],
        "BOL_PIX_COPIA_COLA": inter["pix"]["pixCopiaECola"], "BOL_CARTEIRA": "112",
        "BOL_NOSSO_NUMERO_CORRESPONDENTE": inter["cobranca"]["codigoSolicitacao"]}
    recs = {r["REC_ID"]: r["REC_NOSSO_NUMERO"] for r in erp.query(base, "select * from TB_RECEBIMENTO")}
    assert recs == {"1": "1", "2": "1"}

    again = core.core("ciclo")
    assert again.returncode == 0, again.stderr
    assert "[EMITIR][loja] empresa 1 conta C6-01 (C6): 0 pendente(s)" in core.saida(again)
    assert "[EMITIR][loja] empresa 1 conta IN-01 (Inter): 0 pendente(s)" in core.saida(again)
    assert len(posts(banks.c6, "/v2/bank_slips")) == 1
    assert len(posts(banks.inter, "/cobranca/v3/cobrancas")) == 1


def test_receivable_takes_the_number_only_when_it_fits_32_bits(base, banks, programdata):
    core.contas_padrao(base, banks.certs)
    numeros = ["2147483647", "2147483648", "000123", "9999999999"]
    for i, _ in enumerate(numeros, start=1):
        core.boleto(base, i)
    for n in numeros:
        banks.c6.control("/script", {"path": "/v2/bank_slips", "method": "POST", "status": 201,
                                       "body": c6_slip(n)})
    core.clientes(programdata, [core.cliente(base, bancos=["336"])])

    r = core.core("emitir")
    assert r.returncode == 0, r.stderr
    b = core.boletos(base)
    recs = {int(r["REC_ID"]): r["REC_NOSSO_NUMERO"]
            for r in erp.query(base, "select * from TB_RECEBIMENTO")}
    cabe = {"2147483647": "2147483647", "000123": "123"}
    assert sorted(b[(1, i)]["BOL_NOSSO_NUMERO"] for i in range(1, 5)) == sorted(numeros)
    for i in range(1, 5):
        assert recs[i] == cabe.get(b[(1, i)]["BOL_NOSSO_NUMERO"]), b[(1, i)]["BOL_NOSSO_NUMERO"]


def test_pending_rules(base, banks, programdata):
    core.contas_padrao(base, banks.certs)
    casos = {  # BOL_ID: (columns, issued)
        10: ({}, True),
        11: ({"BOL_REMESSA": 5}, False),
        12: ({"BOL_VALOR_DOCUMENTO": "0.00"}, False),
        13: ({"BOL_VALOR_DOCUMENTO": None}, False),
        14: ({"BOL_STATUS": "E"}, False),
        15: ({"BOL_STATUS": "B"}, False),
        16: ({"BOL_NOSSO_NUMERO": "123"}, False),
        17: ({"BOL_NOSSO_NUMERO": ""}, True),
        18: ({"BOL_CONTA": INTER}, False),  # on the Inter account, and bancos has C6 only
    }
    for bol, (cols, _) in casos.items():
        core.boleto(base, bol, **cols)
    core.boleto(base, 19, empresa=2)  # a company without this account
    core.clientes(programdata, [core.cliente(base, bancos=None)])  # absent bancos: C6 only

    r = core.core("emitir")
    assert r.returncode == 0, r.stderr
    assert core.saida(r)[1] == "[EMITIR][loja] empresa 1 conta C6-01 (C6): 2 pendente(s)"
    assert core.emitidos(base) - {(1, 14)} == {(1, b) for b, (_, ok) in casos.items() if ok}


@pytest.mark.parametrize("desde, corte, listados", [
    ("2024-06-10", "2024-06-10", {21, 22, 23}),
    ("2024-06-10T12:00", "2024-06-10 12:00:00", {23}),
    (" 2024-06-10 11:59:30 ", "2024-06-10 11:59:30", {23}),
    ("10/06/2024", None, {20, 21, 22, 23}),
    ("2024-06-10T25:00", None, {20, 21, 22, 23}),
    ("", None, {20, 21, 22, 23}),
])
def test_emitir_desde_cuts_the_backlog(base, banks, programdata, desde, corte, listados):
    core.contas_padrao(base, banks.certs)
    for bol, quando in ((20, "2024-06-09 23:59:59"), (21, "2024-06-10 00:00:00"),
                        (22, "2024-06-10 11:59:00"), (23, "2024-06-10 12:00:00")):
        core.boleto(base, bol, BOL_DT_LANCAMENTO=quando)
    core.clientes(programdata, [core.cliente(base, bancos=["336"], emitir_desde=desde)])

    linhas = core.saida(core.core("emitir", "--dry-run"))
    cortes = [x for x in linhas if "corte emitir_desde" in x]
    assert cortes == ([f"[EMITIR][loja] corte emitir_desde={corte} (ignora o backlog anterior)"]
                      if corte else [])
    dry = {int(x.split("BOL_ID=")[1].split()[0]) for x in linhas if "[dry]" in x}
    assert dry == listados


def test_redirected_and_extra_payment_kinds(base, banks, programdata):
    core.contas_padrao(base, banks.certs)
    core.conta(base, "CX", "341", banks.certs, emitir="N", conf=False)
    erp.insert(base, "TB_ESPECIE_MOEDA", [
        {"ESP_ID": 5, "ESP_CONTA": C6, "ESP_EMPRESA": EMP},
        {"ESP_ID": 6, "ESP_CONTA": C6, "ESP_EMPRESA": None},   # any company
        {"ESP_ID": 7, "ESP_CONTA": "CX", "ESP_EMPRESA": EMP},  # not a C6 account
        {"ESP_ID": 8, "ESP_CONTA": "CX", "ESP_EMPRESA": EMP}])
    core.boleto(base, 30, "CX", BOL_ESPECIE_MOEDA=5)
    core.boleto(base, 31, "CX", BOL_ESPECIE_MOEDA=6)
    core.boleto(base, 32, "CX", BOL_ESPECIE_MOEDA=7)
    core.boleto(base, 33, "SUMIU", BOL_ESPECIE_MOEDA=5)  # its own account does not exist
    core.boleto(base, 34, "SUMIU", BOL_ESPECIE_MOEDA=8)  # but 8 is an extra kind
    core.boleto(base, 35, None, BOL_ESPECIE_MOEDA=9)     # so is 9, whatever the account
    core.boleto(base, 36, "CX", BOL_ESPECIE_MOEDA=10)
    core.clientes(programdata, [core.cliente(base, bancos=["336"],
                                             especies_c6=["8", 9, " x ", -10, "10.0"])])

    r = core.core("emitir")
    assert r.returncode == 0, r.stderr
    # 35 has no account of its own, so it is not counted as on a wrong one.
    assert core.saida(r)[1] == ("[EMITIR][loja] empresa 1 conta C6-01 (C6): 4 pendente(s) "
                           "(3 em conta errada -> reencaminhando p/ C6-01)")
    b = core.boletos(base)
    assert core.emitidos(base) == {(1, 30), (1, 31), (1, 34), (1, 35)}
    assert {b[(1, i)]["BOL_CONTA"] for i in (30, 31, 34, 35)} == {C6}
    assert b[(1, 32)]["BOL_CONTA"] == "CX"


def test_a_boleto_two_accounts_list_is_registered_once(base, banks, programdata):
    core.contas_padrao(base, banks.certs)
    core.conta(base, "C6-02", "336", banks.certs)
    core.conta(base, "CX", "341", banks.certs, emitir="N", conf=False)
    erp.insert(base, "TB_ESPECIE_MOEDA", [{"ESP_ID": 5, "ESP_CONTA": "C6-02", "ESP_EMPRESA": EMP}])
    core.boleto(base, 50, "CX", BOL_ESPECIE_MOEDA=5)   # (b) for both C6 accounts
    core.boleto(base, 51, "CX", BOL_ESPECIE_MOEDA=12)  # (c) for every account of both banks
    core.boleto(base, 52, "C6-02")
    core.clientes(programdata, [core.cliente(base, especies_c6=[12])])

    r = core.core("emitir")
    assert r.returncode == 0, r.stderr
    linhas = core.saida(r)
    assert linhas[1:] == [
        "[EMITIR][loja] empresa 1 conta C6-01 (C6): 2 pendente(s) "
        "(2 em conta errada -> reencaminhando p/ C6-01)",
        "[EMITIR][loja] empresa 1 conta C6-02 (C6): 3 pendente(s) "
        "(2 em conta errada -> reencaminhando p/ C6-02)",
        "[EMITIR][loja] empresa 1 conta IN-01 (Inter): 1 pendente(s) "
        "(1 em conta errada -> reencaminhando p/ IN-01)",
        "   [ok] C6 emp=1 BOL_ID=50 nosso=0000000001",
        "   [ok] C6 emp=1 BOL_ID=51 nosso=0000000002",
        "[EMITIR][loja] empresa 1 conta C6-02 (C6): 2 boleto(s) ja listado(s) por outra conta "
        "nesta execucao, fica(m) com ela: BOL_ID 50, 51",
        "   [ok] C6 emp=1 BOL_ID=52 nosso=0000000003",
        "[EMITIR][loja] empresa 1 conta IN-01 (Inter): 1 boleto(s) ja listado(s) por outra conta "
        "nesta execucao, fica(m) com ela: BOL_ID 51",
    ]
    refs = [p["external_reference_id"] for p in posts(banks.c6, "/v2/bank_slips")]
    assert sorted(refs) == sorted([ref_c6(EMP, 50), ref_c6(EMP, 51), ref_c6(EMP, 52)])
    assert posts(banks.inter, "/cobranca/v3/cobrancas") == []
    b = core.boletos(base)
    assert (b[(1, 50)]["BOL_CONTA"], b[(1, 51)]["BOL_CONTA"], b[(1, 52)]["BOL_CONTA"]) == (
        C6, C6, "C6-02")


def test_accounts_that_cannot_issue_are_passed_over(base, banks, programdata):
    certs = banks.certs
    core.conta(base, "A1", "336", certs, conf=False)
    core.conta(base, "A2", "336", certs, BOLC_CLIENT_ID=None)
    core.conta(base, "A3", "999", certs)
    core.conta(base, "A4", "336", certs, BOLC_CERT_FILE_INTER="/nao/existe/c6.crt")
    core.conta(base, "A5", "336", certs)
    for i, c in enumerate(("A1", "A2", "A3", "A4", "A5"), start=1):
        core.boleto(base, i, c)
    core.clientes(programdata, [core.cliente(base, bancos=["336", "999"])])

    r = core.core("ciclo")
    assert r.returncode == 0, r.stderr
    assert core.saida(r) == [
        "== cliente=loja | base=TESTES ==",
        "  empresa 1 conta A1 C6 sem credencial no ERP — pulando",
        "  empresa 1 conta A2 C6 sem credencial no ERP — pulando",
        "[EMITIR][loja] empresa 1 conta A3 (999): 1 pendente(s)",
        "[EMITIR][loja] empresa 1 conta A4 (C6): 1 pendente(s)",
        "[EMITIR][loja] empresa 1 conta A5 (C6): 1 pendente(s)",
        "[EMITIR][loja] banco 999 sem adaptador — pulando",
        "[EMITIR][loja] empresa 1 conta A4 (C6) FALHOU: conta A4: certificado (.crt) nao "
        "encontrado no caminho '/nao/existe/c6.crt' desta maquina. Copie o arquivo para esse "
        "caminho (o mesmo configurado na conta no ERP) ou ajuste o caminho na config. — pulando p"
        "/ proxima conta",
        "   [ok] C6 emp=1 BOL_ID=5 nosso=0000000001",
        "[CONCILIAR][loja] empresa 1 conta A4 (C6) FALHOU: conta A4: certificado (.crt) nao "
        "encontrado no caminho '/nao/existe/c6.crt' desta maquina. Copie o arquivo para esse "
        "caminho (o mesmo configurado na conta no ERP) ou ajuste o caminho na config. — pulando p"
        "/ proxima conta",
        "[CONCILIAR][loja] empresa 1 conta A5 (C6): retornou 0 pago(s)",
    ]
    assert core.emitidos(base) == {(1, 5)}


def test_secrets_stay_out_of_failures(base, banks, programdata):
    core.contas_padrao(base, banks.certs)
    core.boleto(base, 1)
    # A bank that echoes the credentials it refused, and a token it handed out.
    banks.c6.control("/refuse-token", {"status": 401, "body": {
        "error": "invalid_client", "client_secret": core.SENHA_CLIENTE}})
    core.clientes(programdata, [core.cliente(base, bancos=["336"])])
    linhas = core.saida(core.core("emitir"))
    assert linhas[2].startswith("[EMITIR][loja] empresa 1 conta C6-01 (C6) FALHOU: auth C6 "
                                "conta C6-01: 401 ")

    senha = "senha-errada-do-erp"
    core.clientes(programdata, [core.cliente(base, password=senha)])
    r = core.core("ciclo")
    assert r.returncode != 0 and r.stderr.strip()
    assert senha not in r.stdout + r.stderr


def test_dry_run_takes_tokens_and_changes_nothing(base, banks, programdata):
    core.contas_padrao(base, banks.certs)
    core.boleto(base, 60, BOL_DOCUMENTO="NF 60", BOL_DT_VENCIMENTO="2030-01-15")
    core.boleto(base, 61, "CX", BOL_ESPECIE_MOEDA=12, BOL_VALOR_DOCUMENTO="89.9")
    core.boleto(base, 62, INTER, BOL_DOCUMENTO="Peça d'água")
    core.clientes(programdata, [core.cliente(base, especies_c6=[12])])
    antes = core.dump(base)

    r = core.core("emitir", "--dry-run")
    assert r.returncode == 0, r.stderr
    linhas = core.saida(r)
    assert "   [dry] emitiria C6 emp=1 BOL_ID=60 doc='NF 60' valor=150.00 venc=2030-01-15 " \
           "conta_atual=C6-01->C6-01" in linhas
    assert f"   [dry] emitiria C6 emp=1 BOL_ID=61 doc='NF 61' valor=89.90 venc={core.dias(10)} " \
           "conta_atual=CX->C6-01" in linhas
    assert [x for x in linhas if "BOL_ID=62" in x][0].startswith(
        "   [dry] emitiria Inter emp=1 BOL_ID=62 doc=")
    assert core.dump(base) == antes
    for banco, token in ((banks.c6, "/v1/auth/"), (banks.inter, "/oauth/v2/token")):
        paths = [(q["method"], q["path"]) for q in banco.requests()]
        assert paths == [("POST", token)], paths


def test_a_write_back_that_changes_no_row_ends_the_run(base, banks, programdata):
    banks.write_ajustes(programdata, EM_VOO=1)  # one request at a time: nothing after it
    core.contas_padrao(base, banks.certs)
    core.boleto(base, 70)
    core.boleto(base, 71)
    core.boleto(base, 72, INTER)
    # The bank takes its time; meanwhile someone removes the boleto in the ERP.
    banks.c6.control("/script", {"path": "/v2/bank_slips", "method": "POST", "status": 201,
                                   "body": c6_slip("777"), "delay": 6})
    core.clientes(programdata, [core.cliente(base)])
    antes_rec = erp.query(base, "select * from TB_RECEBIMENTO order by REC_ID")

    p = subprocess.Popen([core.program("tervane-core"), "ciclo"], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
    ref = esperar_post(banks.c6)
    bol = next(b for b in (70, 71) if ref_c6(EMP, b) == ref)
    erp.execute(base, f"delete from TB_BOLETO where BOL_ID = {bol};")
    out, err = p.communicate(timeout=120)

    assert p.returncode != 0
    assert err.strip() == (
        f"WriteBackError: EMITIDO no banco (nosso=777) mas UPDATE TB_BOLETO emp=1 BOL_ID={bol} "
        "afetou 0 linha(s) — ABORTANDO p/ nao duplicar. Gravar o nosso numero MANUALMENTE nesse "
        "boleto antes de rodar de novo.")
    assert "[CONCILIAR]" not in out
    assert core.emitidos(base) == set()
    assert len(posts(banks.c6, "/v2/bank_slips")) == 1
    assert posts(banks.inter, "/cobranca/v3/cobrancas") == []
    assert erp.query(base, "select * from TB_RECEBIMENTO order by REC_ID") == antes_rec


def test_a_failed_write_back_in_a_batch_ends_the_run_once_the_others_are_written(
        base, banks, programdata):
    banks.write_ajustes(programdata, EM_VOO=2)
    core.contas_padrao(base, banks.certs)
    for bol in (70, 71, 72, 73):
        core.boleto(base, bol)
    banks.c6.control("/script", {"path": "/v2/bank_slips", "method": "POST", "pass": True,
                                   "delay": 4, "times": 2})
    core.clientes(programdata, [core.cliente(base)])
    p = subprocess.Popen([core.program("tervane-core"), "emitir"], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
    for _ in range(600):
        if len(posts(banks.c6, "/v2/bank_slips")) == 2:
            break
        time.sleep(0.05)
    # both creates of the first batch are on their way: one boleto goes from the ERP
    feitos = sorted(b for b in (70, 71, 72, 73)
                    if ref_c6(EMP, b) in {q["external_reference_id"]
                                          for q in posts(banks.c6, "/v2/bank_slips")})
    assert len(feitos) == 2
    perdido, outro = feitos
    erp.execute(base, f"delete from TB_BOLETO where BOL_ID = {perdido};")
    out, err = p.communicate(timeout=120)

    assert p.returncode != 0
    assert err.startswith("WriteBackError: EMITIDO no banco (nosso=")
    assert f"UPDATE TB_BOLETO emp=1 BOL_ID={perdido} afetou 0 linha(s)" in err
    # the other charge of the batch has its number in the ERP; no further batch went out
    assert core.emitidos(base) == {(EMP, outro)}
    assert f"   [ok] C6 emp=1 BOL_ID={outro} nosso=" in out
    assert len(posts(banks.c6, "/v2/bank_slips")) == 2


def test_a_batch_is_in_flight_together_and_shown_in_order(base, banks, programdata):
    banks.write_ajustes(programdata, EM_VOO=3)
    core.contas_padrao(base, banks.certs)
    ids = list(range(80, 87))
    for bol in ids:
        core.boleto(base, bol)
    banks.c6.control("/config", {"latency": 0.4})
    core.clientes(programdata, [core.cliente(base)])
    r = core.core("emitir")
    assert r.returncode == 0, r.stderr
    ok = [int(l.split("BOL_ID=")[1].split()[0]) for l in r.stdout.splitlines()
          if l.startswith("   [ok] C6 ")]
    assert ok == ids
    assert core.emitidos(base) == {(EMP, b) for b in ids}
    api = [q for q in banks.c6.requests() if q["path"].startswith("/v2/bank_slips")]
    assert len([q for q in api if q["method"] == "POST"]) == len(ids)
    # three at a time, never more
    assert max(q["in_flight"] for q in api) == 3
    # the account's later connections resume the TLS session of its first
    assert any(q["resumed"] for q in api)


def esperar_post(banco):
    """The reference of the first issue request the bank has received."""
    for _ in range(600):
        body = posts(banco, "/v2/bank_slips")
        if body:
            return body[0]["external_reference_id"]
        time.sleep(0.05)
    raise AssertionError("no issue request reached the bank")


def test_a_batch_is_written_back_side_by_side_those_of_one_receivable_in_turn(
        base, banks, programdata):
    banks.write_ajustes(programdata, EM_VOO=24, CONEXOES_ERP=4)
    core.contas_padrao(base, banks.certs)
    ids = list(range(100, 124))
    for bol in ids:
        core.boleto(base, bol)
    # three receivables of eight boletos each (an invoice paid in instalments)
    partes = {500 + k: ids[8 * k:8 * k + 8] for k in range(3)}
    for rec, bols in partes.items():
        erp.insert(base, "TB_RECEBIMENTO", [{"REC_EMPRESA": EMP, "REC_ID": rec,
                                             "REC_VALOR": "1200.00", "REC_STATUS": "AB",
                                             "REC_ABERTO": "S"}])
        erp.execute(base, f"update TB_BOLETO set BOL_RECEBIMENTO = {rec} "
                          f"where BOL_ID in ({', '.join(map(str, bols))});")
    # the ERP's own trigger takes its time, so two write-backs of one receivable at once
    # would meet there (the second refused with an update conflict)
    erp.execute(base, """
set term ^ ;
create trigger TESTE_RECEBIMENTO_LENTO for TB_RECEBIMENTO before update as
declare i integer = 0;
begin
  while (i < 300000) do i = i + 1;
end^
set term ; ^""")
    core.clientes(programdata, [core.cliente(base)])
    try:
        r = core.core("emitir")
    finally:
        erp.execute(base, "drop trigger TESTE_RECEBIMENTO_LENTO;")
    assert r.returncode == 0, r.stderr
    assert "FALHOU" not in r.stdout, r.stdout
    ok = [int(l.split("BOL_ID=")[1].split()[0]) for l in r.stdout.splitlines()
          if l.startswith("   [ok] C6 ")]
    assert ok == ids
    rows = core.boletos(base)
    assert {k for k, b in rows.items() if b["BOL_STATUS"] == "E"} == {(EMP, b) for b in ids}
    # each receivable holds the number of its last boleto: they were written in turn
    recs = {int(x["REC_ID"]): x["REC_NOSSO_NUMERO"]
            for x in erp.query(base, "select * from TB_RECEBIMENTO")}
    for rec, bols in partes.items():
        assert recs[rec] == str(int(rows[(EMP, bols[-1])]["BOL_NOSSO_NUMERO"])), rec
    assert len(posts(banks.c6, "/v2/bank_slips")) == len(ids)
