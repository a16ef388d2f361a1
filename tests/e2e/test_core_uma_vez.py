"""Every boleto registered once at its bank and every payment settled once, across crashes,
lost answers, concurrent runs and data the banks or the ERP publish in their own forms."""
import collections
import json
import os
import signal
import subprocess
import time
from datetime import date, timedelta

import pytest

import core
import erp
from banks import bank_certs, banks  # noqa: F401
from conftest import program
from core import C6, EMP, INTER, ref_c6, ref_inter


@pytest.fixture
def base(erp_db, banks):
    core.limpar(erp_db)
    banks.inter.control("/config", {"polls": 0})
    return erp_db


def charges_by_ref(banks):
    """How many charges each reference has at its bank."""
    c6 = collections.Counter(c["external_reference_id"] for c in banks.c6.control("/state")["charges"])
    inter = collections.Counter(c["cobranca"]["seuNumero"]
                                for c in banks.inter.control("/state")["charges"])
    return c6, inter


def bank_numbers(banks):
    c6 = {c["external_reference_id"]: c["payment_method"]["bank_slip"]["our_number"]
          for c in banks.c6.control("/state")["charges"]}
    inter = {c["cobranca"]["seuNumero"]: c["boleto"]["nossoNumero"]
             for c in banks.inter.control("/state")["charges"]}
    return c6, inter


def assert_each_registered_once_and_written_back(db, banks, ids):
    c6, inter = charges_by_ref(banks)
    numbers_c6, numbers_inter = bank_numbers(banks)
    rows = core.boletos(db)
    for bol_id, conta in ids.items():
        row = rows[(EMP, bol_id)]
        if conta == C6:
            ref, counts, numbers = ref_c6(EMP, bol_id), c6, numbers_c6
        else:
            ref, counts, numbers = ref_inter(EMP, bol_id), inter, numbers_inter
        assert counts[ref] == 1, (bol_id, counts[ref])
        assert row["BOL_STATUS"] in ("E", "B") and row["BOL_NOSSO_NUMERO"] == numbers[ref], bol_id


def kill_when(proc, bank, method, path, count, timeout=60):
    """SIGKILL once the stand-in has logged `count` requests of this kind (it logs each one
    before answering, so the kill lands while the bank's answer is on its way)."""
    deadline = time.monotonic() + timeout
    while proc.poll() is None and time.monotonic() < deadline:
        if len(bank.requests(method, path)) >= count:
            os.kill(proc.pid, signal.SIGKILL)
            break
        time.sleep(0.002)
    proc.wait()


def start(*args):
    return subprocess.Popen([program("tervane-core"), *args], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


def test_kill_9_at_any_point_never_registers_or_settles_twice(base, banks, programdata):
    core.contas_padrao(base, banks.certs)
    ids = {}
    for i in range(1, 51):
        core.boleto(base, i, C6)
        ids[i] = C6
    for i in range(51, 101):
        core.boleto(base, i, INTER)
        ids[i] = INTER
    core.clientes(programdata, [core.cliente(base)])

    # kill -9 while the bank's answer to a create is on its way (the bank has registered the
    # charge, the ERP does not know it), in the C6 phase and then in the Inter phase
    for bank, path, after in ((banks.c6, "/v2/bank_slips", 2), (banks.c6, "/v2/bank_slips", 15),
                              (banks.c6, "/v2/bank_slips", 10),
                              (banks.inter, "/cobranca/v3/cobrancas", 3),
                              (banks.inter, "/cobranca/v3/cobrancas", 20)):
        done = len(bank.requests("POST", path))
        bank.control("/script", {"path": path, "method": "POST", "pass": True, "delay": 20,
                                 "after": after})
        kill_when(start("ciclo"), bank, "POST", path, done + after + 1)
    r = core.core("ciclo")
    assert r.returncode == 0, r.stderr
    assert "FALHOU" not in r.stdout, r.stdout
    assert_each_registered_once_and_written_back(base, banks, ids)

    # the payers pay; crashes while settling, then a full run
    hoje = date.today().isoformat()
    pagos = list(range(1, 51, 5)) + list(range(51, 101, 5))
    for i in pagos:
        bank = banks.c6 if ids[i] == C6 else banks.inter
        ref = ref_c6(EMP, i) if ids[i] == C6 else ref_inter(EMP, i)
        bank.control("/pay", {"ref": ref, "date": hoje})
    for count in (1, 2):
        proc = start("conciliar")
        deadline = time.monotonic() + 30
        while proc.poll() is None and time.monotonic() < deadline:
            if len(erp.query(base, "select BOLR_ID from TB_BOLETO_RETORNO")) >= count * 4:
                os.kill(proc.pid, signal.SIGKILL)
                break
            time.sleep(0.01)
        proc.wait()
    r = core.core("ciclo")
    assert r.returncode == 0, r.stderr
    rows = core.boletos(base)
    assert {i for (_, i), row in rows.items() if row["BOL_STATUS"] == "B"} == set(pagos)
    retornos = collections.Counter(int(x["BOLR_ID_RECEBIMENTO"]) for x in
                                   erp.query(base, "select * from TB_BOLETO_RETORNO"))
    assert retornos == collections.Counter(pagos)
    assert_each_registered_once_and_written_back(base, banks, ids)


def test_two_spellings_of_one_database_take_one_lock(base, banks, programdata):
    core.contas_padrao(base, banks.certs)
    ids = {i: (C6 if i <= 50 else INTER) for i in range(1, 101)}
    for i, conta in ids.items():
        core.boleto(base, i, conta)
    folder, name = os.path.split(base)
    other = core.cliente(base, nome="outra", host="localhost",
                         database=os.path.join(folder, ".", name))
    core.clientes(programdata, [core.cliente(base), other])
    # the shop's ERP program holds its own attachment all along
    held = subprocess.Popen(["isql-fb", "-q", "-user", erp.USER, "-password", erp.PASSWORD,
                             f"{erp.HOST}/3050:{base}"], stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True)
    try:
        held.stdin.write("select count(*) from TB_BOLETO;\n")
        held.stdin.flush()
        runs = [start("emitir", "--cliente", "loja"), start("emitir", "--cliente", "outra")]
        outs = [p.communicate(timeout=240) for p in runs]
    finally:
        held.stdin.close()
        held.wait(timeout=30)
    assert [p.returncode for p in runs] == [0, 0], outs
    assert_each_registered_once_and_written_back(base, banks, ids)
    assert len(list(programdata.glob("trava_*.lock"))) == 1
    c6, inter = charges_by_ref(banks)
    assert len(c6) == 50 and len(inter) == 50


def test_two_data_folders_on_one_database_never_register_or_settle_twice(base, banks,
                                                                         programdata, tmp_path):
    core.contas_padrao(base, banks.certs)
    ids = {i: (C6 if i <= 40 else INTER) for i in range(1, 81)}
    for i, conta in ids.items():
        core.boleto(base, i, conta)
    other = tmp_path / "outra" / "Velmora" / "TervaneAgent"
    other.mkdir(parents=True)
    for folder in (programdata, other):
        banks.write_ajustes(folder)
        core.clientes(folder, [core.cliente(base)])
    env_other = dict(os.environ, PROGRAMDATA=str(tmp_path / "outra"))

    def both(*args):
        runs = [start(*args), subprocess.Popen([program("tervane-core"), *args], env=env_other,
                                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                               text=True)]
        return [p.communicate(timeout=240) for p in runs]

    # separate lock files: the conditioned write-backs and the banks' look-ups keep it once;
    # a run that finds its boleto written by the other stops with WriteBackError
    both("emitir")
    assert core.core("emitir").returncode == 0
    assert_each_registered_once_and_written_back(base, banks, ids)

    hoje = date.today().isoformat()
    for i, conta in ids.items():
        if conta == C6:
            banks.c6.control("/pay", {"ref": ref_c6(EMP, i), "date": hoje})
        else:
            banks.inter.control("/pay", {"ref": ref_inter(EMP, i), "date": hoje})
    both("conciliar")
    assert core.core("conciliar").returncode == 0
    retornos = collections.Counter(int(x["BOLR_ID_RECEBIMENTO"]) for x in
                                   erp.query(base, "select * from TB_BOLETO_RETORNO"))
    assert retornos == collections.Counter(ids.keys())


@pytest.mark.parametrize("script, linha", [
    ({"status": 201, "body": {"payment_method": {"bank_slip": {"our_number": "1" * 31}}}},
     "C6 devolveu para BOL_ID 1 o nosso numero '" + "1" * 31 + "' fora do formato publicado "
     "(1 a 10 digitos) — nada gravado no ERP"),
    ({"status": 201, "body": {"payment_method": {"bank_slip": {"our_number": "12\r\n   [ok] x"}}}},
     "C6 devolveu para BOL_ID 1 o nosso numero '12\\x0d\\x0a   [ok] x' fora do formato"),
    ({"status": 201, "body": {"id": "sem numero"}}, "resposta 201 sem our_number"),
    ({"status": 201, "body": "{cortado"},
     "resposta do C6 a POST /v2/bank_slips (status 201) nao e JSON legivel — a cobranca "
     "existe no C6"),
    ({"status": 500, "body": "erro"}, "500 erro — a cobranca pode existir no C6"),
    ({"hang": True, "delay": 3}, "sem resposta"),
])
def test_a_charge_the_bank_made_is_taken_over_never_made_again(base, banks, programdata,
                                                               script, linha):
    core.contas_padrao(base, banks.certs)
    core.boleto(base, 1, C6)
    core.clientes(programdata, [core.cliente(base, bancos=["336"])])
    banks.c6.control("/script", dict(script, path="/v2/bank_slips", method="POST", process=True))
    env = dict(os.environ)
    r = subprocess.run([program("tervane-core"), "emitir"], capture_output=True, text=True,
                       timeout=120, env=env) if not script.get("hang") else None
    if r is None:  # a hang past the time-out: the run is killed, as a stuck service would be
        kill_when(start("emitir"), banks.c6, "POST", "/v2/bank_slips", 1)
        time.sleep(0.3)
    else:
        assert r.returncode == 0, r.stderr
        falha = [x for x in r.stdout.splitlines() if "FALHOU" in x]
        assert len(falha) == 1 and linha in falha[0], r.stdout
        assert "\r" not in r.stdout
    assert core.boletos(base)[(EMP, 1)]["BOL_STATUS"] == "A"

    again = core.core("emitir")
    assert again.returncode == 0, again.stderr
    assert f"   [C6] BOL_ID 1 ja registrado no C6 (external_reference_id={ref_c6(EMP, 1)})" \
           in again.stdout
    assert_each_registered_once_and_written_back(base, banks, {1: C6})
    assert len(banks.c6.requests("POST", "/v2/bank_slips")) == 1


def test_a_charge_whose_number_is_not_the_published_form_is_never_written(base, banks,
                                                                         programdata):
    core.contas_padrao(base, banks.certs)
    core.boleto(base, 1, C6)
    core.clientes(programdata, [core.cliente(base, bancos=["336"])])
    banks.c6.control("/charges", {"id": "c6-x", "external_reference_id": ref_c6(EMP, 1),
                                  "status": "CREATED", "payment_method": {
                                      "bank_slip": {"our_number": "1" * 31}, "pix": {}}})
    for _ in range(2):  # every run says so, none registers another charge
        r = core.core("emitir")
        assert r.returncode == 0, r.stderr
        assert "C6 devolveu para BOL_ID 1 o nosso numero '" + "1" * 31 + "' fora do formato " \
               "publicado (1 a 10 digitos) — nada gravado no ERP" in r.stdout
    assert core.boletos(base)[(EMP, 1)]["BOL_STATUS"] == "A"
    assert banks.c6.requests("POST", "/v2/bank_slips") == []


def test_a_failed_write_back_prints_the_number_and_never_creates_again(base, banks,
                                                                        programdata):
    core.contas_padrao(base, banks.certs)
    core.boleto(base, 1, INTER)
    core.clientes(programdata, [core.cliente(base, bancos=["077"])])
    # the ERP refuses the write-back (a trigger of its own, a full disk, a lost server)
    erp.execute(base, "create exception RECUSA 'gravacao recusada pelo ERP';\n"
                      "set term ^;\ncreate trigger RECUSA_BOLETO for TB_BOLETO before update as\n"
                      "begin if (new.BOL_STATUS = 'E') then exception RECUSA; end^\n"
                      "set term ;^")
    try:
        r = core.core("emitir")
    finally:
        erp.execute(base, "drop trigger RECUSA_BOLETO;\ndrop exception RECUSA;")
    nosso = banks.inter.control("/state")["charges"][0]["boleto"]["nossoNumero"]
    linha = [x for x in r.stdout.splitlines() if "FALHOU" in x]
    assert len(linha) == 1 and f"registrado no Inter (nosso={nosso}) mas a gravacao no ERP " \
                               "falhou" in linha[0], r.stdout
    # the ERP's error, several lines long, is one line here
    assert "gravacao recusada pelo ERP" in linha[0] and linha[0].endswith("pulando esse boleto")
    again = core.core("emitir")
    assert "ja registrado no Inter" in again.stdout
    assert_each_registered_once_and_written_back(base, banks, {1: INTER})
    assert len(banks.inter.requests("POST", "/cobranca/v3/cobrancas")) == 1


def test_inter_look_up_answered_429_then_200_and_tokens_once_per_account(base, banks,
                                                                          programdata):
    core.contas_padrao(base, banks.certs)
    core.boleto(base, 1, C6)
    core.boleto(base, 2, C6)
    core.boleto(base, 3, INTER)
    core.clientes(programdata, [core.cliente(base)])
    banks.inter.control("/script", {"path": "/cobranca/v3/cobrancas", "method": "GET",
                                    "status": 429, "headers": {"Retry-After": "1"},
                                    "body": {"title": "Too Many Requests"}})
    banks.c6.control("/script", {"path": "/v2/bank_slips", "method": "POST", "status": 429,
                                 "headers": {"Retry-After": "1"}, "body": "{}"})
    r = core.core("ciclo")
    assert r.returncode == 0, r.stderr
    assert "FALHOU" not in r.stdout, r.stdout
    assert core.emitidos(base) == {(EMP, 1), (EMP, 2), (EMP, 3)}
    # one token per account for the whole cycle, issue and reconciliation
    assert len(banks.c6.requests("POST", "/v1/auth/")) == 1
    assert len(banks.inter.requests("POST", "/oauth/v2/token")) == 1
    assert len(banks.inter.requests("POST", "/cobranca/v3/cobrancas")) == 1

    # a token refused in the middle of a run is taken again once
    core.boleto(base, 4, C6)
    banks.c6.control("/script", {"path": "/v2/bank_slips/*", "method": "GET", "status": 401,
                                 "body": {"message": "token expirado"}})
    r = core.core("emitir")
    assert "   [ok] C6 emp=1 BOL_ID=4" in r.stdout, r.stdout
    assert len(banks.c6.requests("POST", "/v1/auth/")) == 3


def test_the_first_listing_account_that_cannot_issue_leaves_the_boleto_to_its_own(
        base, banks, programdata):
    certs = banks.certs
    core.conta(base, "A0", "999", certs)  # first in order, lists it by the extra kind
    core.conta(base, "A1", "336", certs, BOLC_CERT_FILE_INTER="/nao/existe.crt")
    core.conta(base, "C6-01", "336", certs)
    core.boleto(base, 1, "C6-01", BOL_ESPECIE_MOEDA=12)
    core.clientes(programdata, [core.cliente(base, bancos=["336", "999"], especies_c6=[12])])
    r = core.core("emitir")
    assert r.returncode == 0, r.stderr
    assert "   [ok] C6 emp=1 BOL_ID=1 nosso=0000000001" in r.stdout, r.stdout
    assert core.boletos(base)[(EMP, 1)]["BOL_CONTA"] == "C6-01"


def test_foreign_references_and_bad_amounts_never_stop_the_account(base, banks, programdata):
    core.contas_padrao(base, banks.certs)
    for i in range(1, 6):
        core.boleto(base, i, C6, BOL_STATUS="E", BOL_NOSSO_NUMERO=str(i))
    core.boleto(base, 9, INTER, BOL_STATUS="E", BOL_NOSSO_NUMERO="9")
    hoje = date.today().isoformat()

    def paga(ref, amount):
        return {"id": f"c6-{ref[-4:]}", "external_reference_id": ref, "status": "PAID",
                "payments": [{"amount": amount, "payment_date": hoje}]}
    banks.c6.control("/charges", [
        paga("VM" + "Z" * 24, "10.00"),          # a number beyond the ERP's INTEGER
        paga(ref_c6(EMP, 1), "1e999999999999"), paga(ref_c6(EMP, 2), {"valor": 1}),
        paga(ref_c6(EMP, 3), "-100.00"), paga(ref_c6(EMP, 4), "5e-324"),
        paga(ref_c6(EMP, 5), "150.00")])
    banks.inter.control("/charges", [
        {"cobranca": {"codigoSolicitacao": "x", "seuNumero": "VMVENDA00012345",
                      "situacao": "RECEBIDO", "dataSituacao": hoje, "valorNominal": 5.0}},
        {"cobranca": {"codigoSolicitacao": "y", "seuNumero": ref_inter(EMP, 9),
                      "situacao": "RECEBIDO", "dataSituacao": hoje, "valorNominal": 150.0,
                      "valorTotalRecebido": "150.00"}}])
    core.clientes(programdata, [core.cliente(base)])
    r = core.core("conciliar")
    assert r.returncode == 0, r.stderr
    linhas = core.saida(r)
    assert "FALHOU" not in r.stdout, r.stdout
    assert [x for x in linhas if "[!]" in x] == [
        f"   [!] pago ext={ref_c6(EMP, 1)} (emp 1 bol 1) com valor pago ilegivel "
        "\"1e999999999999\" — nao baixado",
        f"   [!] pago ext={ref_c6(EMP, 2)} (emp 1 bol 2) com valor pago ilegivel "
        "{\"valor\":1} — nao baixado",
        f"   [!] pago ext={ref_c6(EMP, 3)} (emp 1 bol 3) com valor pago -100.00 nao positivo "
        "— nao baixado",
        f"   [!] pago ext={ref_c6(EMP, 4)} (emp 1 bol 4) com valor pago 0 nao positivo — "
        "nao baixado"]
    assert "   [ok] BAIXA BOL_ID=5 pago=150.00 juros=0 multa=0" in linhas
    assert "   [ok] BAIXA BOL_ID=9 pago=150.00 juros=0 multa=0" in linhas
    assert {i for (_, i), row in core.boletos(base).items() if row["BOL_STATUS"] == "B"} == {5, 9}


def test_an_endless_page_count_is_bounded(base, banks, programdata):
    core.contas_padrao(base, banks.certs)
    banks.inter.control("/script", {"path": "/cobranca/v3/cobrancas", "method": "GET",
                                    "times": 600, "body": {
                                        "totalPaginas": 10 ** 9, "cobrancas": [{"cobranca": {
                                            "codigoSolicitacao": "z", "seuNumero": "outro",
                                            "situacao": "RECEBIDO"}}]}})
    core.clientes(programdata, [core.cliente(base, bancos=["077"])])
    # Inter's 120 calls per minute would make the 500 pages take four minutes.
    banks.write_ajustes(programdata, INTER_POR_MINUTO=6000)
    r = core.core("conciliar")
    assert r.returncode == 0, r.stderr
    assert "   [!] Inter conta IN-01: lista de cobrancas com mais de 500 paginas; lidas so as " \
           "primeiras" in r.stdout
    assert len(banks.inter.requests("GET", "/cobranca/v3/cobrancas")) == 500


def test_a_look_up_by_reference_reads_a_few_pages_whatever_the_bank_claims(base, banks,
                                                                           programdata):
    """A bank that answers the look-up unfiltered, claiming a million pages: under Inter's
    120 calls a minute, 500 pages held the cycle for minutes. Now the boleto waits, with a
    line, for the next run, and nothing is created meanwhile."""
    core.contas_padrao(base, banks.certs)
    venc = core.dias(10)
    core.boleto(base, 7, INTER, BOL_DT_VENCIMENTO=venc)
    banks.inter.control("/charges", [
        {"cobranca": {"codigoSolicitacao": f"outra-{i}", "seuNumero": ref_inter(EMP, 100 + i),
                      "situacao": "A_RECEBER", "dataVencimento": venc},
         "boleto": {"nossoNumero": f"{900 + i:011d}"}} for i in range(3)])
    banks.inter.control("/config", {"claimed_pages": 1000000, "ignored_query": ["seuNumero"]})
    core.clientes(programdata, [core.cliente(base, bancos=["077"])])
    r = core.core("emitir")
    assert r.returncode == 0, r.stderr
    assert f"   [!] emp=1 BOL_ID=7 FALHOU: consulta Inter (seuNumero={ref_inter(EMP, 7)}) antes " \
           "de emitir: o Inter diz 1000000 paginas para um so seuNumero; lidas 3 sem achar — " \
           "nada enviado; tenta na proxima execucao — pulando esse boleto" in core.saida(r)
    assert len(banks.inter.requests("GET", "/cobranca/v3/cobrancas")) == 3
    assert not banks.inter.requests("POST", "/cobranca/v3/cobrancas")
    assert core.boletos(base)[(EMP, 7)]["BOL_STATUS"] == "A"

    banks.inter.control("/config", {"claimed_pages": None, "ignored_query": []})
    r = core.core("emitir")
    assert r.returncode == 0, r.stderr
    assert_each_registered_once_and_written_back(base, banks, {7: INTER})


@pytest.fixture(scope="module")
def erp_antigo():
    """An ERP whose launch date is a DATE and whose amounts are NUMERIC(15,0)."""
    path = erp.create_erp("antigo", {"BOL_DT_LANCAMENTO": "DATE",
                                     "BOL_VALOR_DOCUMENTO": "NUMERIC(15,0)"})
    yield path
    erp.drop_erp(path)


def test_date_cut_off_and_whole_number_amounts(erp_antigo, banks, programdata):
    core.limpar(erp_antigo)
    core.contas_padrao(erp_antigo, banks.certs)
    core.boleto(erp_antigo, 1, C6, BOL_DT_LANCAMENTO="2024-06-10", BOL_VALOR_DOCUMENTO=150)
    core.boleto(erp_antigo, 2, C6, BOL_DT_LANCAMENTO="2024-06-11", BOL_VALOR_DOCUMENTO=275)
    core.clientes(programdata, [core.cliente(erp_antigo, bancos=["336"],
                                             emitir_desde="2024-06-10 12:00")])
    r = core.core("emitir")
    assert r.returncode == 0, r.stderr
    assert "[EMITIR][loja] empresa 1 conta C6-01 (C6): 1 pendente(s)" in r.stdout
    assert core.emitidos(erp_antigo) == {(EMP, 2)}
    amounts = [json.loads(p["body"])["amount"] for p in banks.c6.requests("POST", "/v2/bank_slips")]
    assert amounts == [275.0]


PAYERS = [  # (column overrides, the C6 payer sent, or the failure's text)
    ({}, {"tax_id": "12345678000195", "state": "MG", "email": "financeiro@example.com"}),
    ({"BOL_SACADO_UF": "sp"}, {"state": "SP"}),
    ({"BOL_EMAIL": "a" * 60 + "@example.com"}, {"email": None}),
    ({"BOL_EMAIL": "a@example.com,b@example.com"}, {"email": None}),
    ({"BOL_EMAIL": "a@example.com\x1b[2J"}, {"email": None}),
    ({"BOL_SACADO_CNPJ_CPF": "1234567890"}, "CPF/CNPJ do pagador (BOL_SACADO_CNPJ_CPF) "
                                            "'1234567890' tem 10 digitos"),
    ({"BOL_SACADO_CNPJ_CPF": None}, "CPF/CNPJ do pagador (BOL_SACADO_CNPJ_CPF) '' tem 0"),
    ({"BOL_SACADO_CEP": "304211000"}, "CEP do pagador (BOL_SACADO_CEP) '304211000' tem 9"),
    ({"BOL_SACADO_NOME": "   "}, "nome do pagador (BOL_SACADO_NOME) so com espacos"),
    ({"BOL_SACADO_NOME": "Ana\r\n   [ok] C6 emp=1"}, "nome do pagador (BOL_SACADO_NOME) "
                                                     "'Ana\\x0d\\x0a"),
    ({"BOL_SACADO_UF": "XY"}, "UF do pagador (BOL_SACADO_UF) 'XY' nao e a sigla"),
    ({"BOL_DT_VENCIMENTO": (date.today() - timedelta(days=5)).isoformat()},
     f"vencimento (BOL_DT_VENCIMENTO) {(date.today() - timedelta(days=5)).isoformat()} ja "
     "passou"),
]


def test_payer_records_sent_normalised_without_email_or_failed(base, banks, programdata):
    core.contas_padrao(base, banks.certs)
    core.clientes(programdata, [core.cliente(base, bancos=["336"])])
    for n, (cols, _) in enumerate(PAYERS, start=1):
        core.boleto(base, n, C6, **cols)
    r = core.core("emitir")
    assert r.returncode == 0, r.stderr
    sent = {int(json.loads(p["body"])["external_reference_id"][6:], 36): json.loads(p["body"])
            for p in banks.c6.requests("POST", "/v2/bank_slips")}
    for n, (_, want) in enumerate(PAYERS, start=1):
        if isinstance(want, str):
            assert n not in sent
            falha = [x for x in r.stdout.splitlines() if f"BOL_ID={n} FALHOU" in x]
            assert len(falha) == 1 and want in falha[0], (n, r.stdout)
            continue
        payer = sent[n]["payer"]
        for key, value in want.items():
            got = payer["address"].get(key) if key == "state" else payer.get(key)
            assert got == value, (n, key, payer)
        if want.get("email", "") is None:
            assert f"   [!] emp=1 BOL_ID={n}: e-mail do pagador" in r.stdout
    assert "\x1b" not in r.stdout and "\r" not in r.stdout
    emitidos = erp.query(base, "select BOL_ID from TB_BOLETO where BOL_STATUS = 'E'")
    assert len(emitidos) == sum(1 for _, w in PAYERS if not isinstance(w, str))


def test_days_after_the_due_date_brought_into_the_published_range(base, banks, programdata):
    core.conta(base, INTER, "077", banks.certs, cert="inter-client", BOLC_KEY_USER=None,
               BOLC_MULTA_DIAS=90)
    core.boleto(base, 1, INTER)
    core.clientes(programdata, [core.cliente(base, bancos=["077"])])
    r = core.core("emitir")
    assert "[EMITIR][loja] empresa 1 conta IN-01 (Inter): BOLC_MULTA_DIAS=90 fora do que o " \
           "Inter aceita (0 a 60 dias inteiros); enviado 60" in r.stdout
    body = json.loads(banks.inter.requests("POST", "/cobranca/v3/cobrancas")[0]["body"])
    assert body["numDiasAgenda"] == 60
    assert core.emitidos(base) == {(EMP, 1)}


def test_a_window_beyond_the_bound_is_bounded_with_a_line(base, banks, programdata):
    core.contas_padrao(base, banks.certs)
    core.clientes(programdata, [core.cliente(base)])
    (programdata / "agent.json").write_text('{"dias_max": 100}', encoding="utf-8")
    r = core.core("conciliar", "--dias", "2147483647")
    assert r.returncode == 0, r.stderr
    assert "[CONCILIAR][loja] dias=2147483647 fora de 0 a 100 (dias_max em agent.json); usada " \
           "a janela de 100 dia(s)" in r.stdout
    assert "FALHOU" not in r.stdout
    inicio = (date.today() - timedelta(days=100)).isoformat()
    # Two queries each, within C6's 60 days between the dates.
    c6 = [q["query"] for q in banks.c6.requests("GET", "/v2/bank_slips")]
    assert [q.split("&page=")[0] for q in c6] == [
        f"status=PAID&payment_date_from={inicio}&payment_date_to={core.dias(-40)}",
        f"status=PAID&payment_date_from={core.dias(-39)}&payment_date_to={core.dias(0)}"]
    inter = [q["query"] for q in banks.inter.requests("GET", "/cobranca/v3/cobrancas")]
    assert [q.split("&filtrarDataPor")[0] for q in inter] == [
        f"dataInicial={inicio}&dataFinal={core.dias(-40)}",
        f"dataInicial={core.dias(-39)}&dataFinal={core.dias(0)}"]
