"""The bank stand-ins keep the contract the adapters, the cycles and the demo rely on."""
import json
import socket
import ssl
import sys
import urllib.error
import urllib.request

import pytest

from banks import SANDBOX, Bank, bank_certs, banks, call  # noqa: F401
from core import ref_c6

sys.path.insert(0, str(SANDBOX))
from contrato import Contrato, default_folder  # noqa: E402

TODAY = "2025-03-10"  # the stand-ins' day in these tests


@pytest.fixture(autouse=True)
def fixed_day(banks):
    for b in (banks.c6, banks.inter):
        b.control("/config", {"today": TODAY})


def token(bank, ctx, path):
    form = {"grant_type": "client_credentials", "client_id": "a", "client_secret": "b"}
    if bank.name == "inter":
        form["scope"] = "boleto-cobranca.read boleto-cobranca.write"
    status, text = call(bank.url + path, ctx, "POST", form=form)
    assert status == 200, text
    return json.loads(text)["access_token"]


def c6_slip(ref, amount=150.0):
    ref = ref if len(ref) == 26 else ref_c6(1, int(ref[1:]))
    return {"external_reference_id": ref, "amount": amount, "due_date": "2025-03-20",
            "description": "NF 1", "days_after_due_date": 10,
            "payer": {"name": "Ana", "tax_id": "12345678901",
                      "address": {"address": "Rua A, 1", "neighborhood": "Centro",
                                  "city": "Rio", "state": "RJ", "zip_code": "20000000"}},
            "payment_method": {"bank_slip": {"billing_scheme": "1", "instructions": ["x"]}}}


def test_only_clients_signed_by_the_sandbox_ca_get_in(banks):
    plain = ssl.create_default_context(cafile=str(banks.certs / "ca.crt"))
    for ctx in (plain, banks.client_context(untrusted=True)):
        with pytest.raises((ssl.SSLError, urllib.error.URLError, ConnectionError)):
            call(banks.c6.url + "/v1/auth/", ctx, "POST", form={"x": "1"})
    assert banks.c6.requests() == []
    assert token(banks.c6, banks.client_context(), "/v1/auth/").startswith("c6-tok-")
    # the server certificate names both 127.0.0.1 and localhost
    assert token(banks.c6, banks.client_context(), "/v1/auth/")
    status, _ = call(banks.c6.url_production + "/v1/auth/", banks.client_context(), "POST",
                     form={"grant_type": "client_credentials", "client_id": "a",
                           "client_secret": "b"})
    assert status == 200


def test_c6_issue_pay_and_paged_paid_list(banks):
    ctx = banks.client_context()
    tok = token(banks.c6, ctx, "/v1/auth/")
    assert call(banks.c6.url + "/v2/bank_slips", ctx, "POST", body=c6_slip("R1"))[0] == 401
    status, text = call(banks.c6.url + "/v2/bank_slips", ctx, "POST", body=c6_slip("R1"),
                        token=tok)
    assert status == 201, text
    slip = json.loads(text)["payment_method"]["bank_slip"]
    assert slip["our_number"] and slip["digitable_line"]
    bad = c6_slip("R2")
    del bad["payment_method"]["bank_slip"]["billing_scheme"]
    status, text = call(banks.c6.url + "/v2/bank_slips", ctx, "POST", body=bad, token=tok)
    assert status == 400 and "billing_scheme" in text

    banks.c6.control("/pay", {"ref": ref_c6(1, 1), "payments": [
        {"amount": "100.00", "payment_date": "2025-03-08"},
        {"amount": "50.00", "payment_date": "2025-03-09"}]})
    banks.c6.control("/charges", [{"id": f"x{i}", "status": "PAID", "payments": [
        {"amount": "1.00", "payment_date": "2025-03-09"}]} for i in range(44)])
    query = "status=PAID&payment_date_from=2025-03-03&payment_date_to=2025-03-10"
    pages = []
    for page in range(3):
        status, text = call(f"{banks.c6.url}/v2/bank_slips?{query}&page={page}", ctx, token=tok)
        pages.append(json.loads(text))
    assert [len(p["content"]) for p in pages] == [20, 20, 5]
    assert {(p["total_pages"], p["size"]) for p in pages} == {(3, 20)}
    assert pages[0]["content"][0]["external_reference_id"] == ref_c6(1, 1)
    assert pages[0]["content"][0]["payments"][1]["amount"] == "50.00"
    outside = json.loads(call(f"{banks.c6.url}/v2/bank_slips?status=PAID&payment_date_from="
                              f"2025-04-01&payment_date_to=2025-04-30&page=0", ctx,
                              token=tok)[1])
    assert outside["content"] == [] and outside["total_pages"] == 1
    # Published: at most 60 days between the dates.
    for de, status in (("2025-01-09", 200), ("2025-01-08", 400)):
        got, text = call(f"{banks.c6.url}/v2/bank_slips?status=PAID&payment_date_from={de}"
                         f"&payment_date_to=2025-03-10&page=0", ctx, token=tok)
        assert got == status, text
    assert "intervalo maximo de 60 dias" in text
    c6_api = Contrato(default_folder(), "c6")
    schema = c6_api.api["components"]["schemas"]["bank_slip_pix_list_response"]
    assert c6_api._check(c6_api.api, schema, dict(pages[0], content=pages[0]["content"][:1])) == []
    # the detail is keyed by the integrator's reference
    status, text = call(f"{banks.c6.url}/v2/bank_slips/{ref_c6(1, 1)}", ctx, token=tok)
    assert status == 200 and json.loads(text)["status"] == "PAID"
    assert call(f"{banks.c6.url}/v2/bank_slips/{ref_c6(1, 2)}", ctx, token=tok)[0] == 404

    logged = banks.c6.requests("GET", "/v2/bank_slips")[0]
    assert logged["query"] == query + "&page=0"
    assert logged["headers"]["Authorization"] == f"Bearer {tok}"
    assert logged["client"] == "tervane-c6-client"


def test_inter_registration_appears_after_the_configured_polls(banks):
    ctx = banks.client_context("077")
    tok = token(banks.inter, ctx, "/oauth/v2/token")
    banks.inter.control("/config", {"polls": 2})
    body = {"seuNumero": "VM0010000000007", "valorNominal": 150.0,
            "dataVencimento": "2025-03-20", "numDiasAgenda": 30,
            "pagador": {"cpfCnpj": "12345678901", "tipoPessoa": "FISICA", "nome": "Cliente",
                        "endereco": "N/D", "numero": "S/N", "bairro": "Centro",
                        "cidade": "N/D", "uf": "RJ", "cep": "00000000"}}
    base = banks.inter.url + "/cobranca/v3/cobrancas"
    status, text = call(base, ctx, "POST", body=body, token=tok)
    assert status == 200, text
    cod = json.loads(text)["codigoSolicitacao"]
    assert [call(f"{base}/{cod}", ctx, token=tok)[0] for _ in range(3)] == [404, 404, 200]
    banks.inter.control("/config", {"polls": 1, "pending_status": 200})
    status, text = call(base, ctx, "POST", body=dict(body, seuNumero="VM0010000000008",
                                                    dataVencimento="2025-03-25"),
                        token=tok)
    pending = json.loads(call(f"{base}/{json.loads(text)['codigoSolicitacao']}", ctx,
                              token=tok)[1])
    assert pending["cobranca"]["situacao"] == "EM_PROCESSAMENTO" and "boleto" not in pending
    detail = json.loads(call(f"{base}/{cod}", ctx, token=tok)[1])
    assert detail["boleto"]["nossoNumero"] and detail["pix"]["pixCopiaECola"]
    assert len(detail["boleto"]["linhaDigitavel"]) == 47

    found = json.loads(call(f"{base}?dataInicial=2025-03-20&dataFinal=2025-03-20&filtrarDataPor="
                            f"VENCIMENTO&paginacao.itensPorPagina=100&paginacao.paginaAtual=0", ctx,
                            token=tok)[1])
    assert [c["cobranca"]["seuNumero"] for c in found["cobrancas"]] == ["VM0010000000007"]

    banks.inter.control("/pay", {"id": cod, "amount": "153.50", "date": "2025-03-21"})
    paid = json.loads(call(f"{base}?dataInicial=2025-03-15&dataFinal=2025-03-22&filtrarDataPor="
                           f"PAGAMENTO&situacao=RECEBIDO&paginacao.itensPorPagina=100"
                           f"&paginacao.paginaAtual=0", ctx, token=tok)[1])
    assert paid["totalPaginas"] == 1
    assert paid["cobrancas"][0]["cobranca"]["valorTotalRecebido"] == "153.50"
    inter_api = Contrato(default_folder(), "inter")
    schemas = inter_api.api["components"]["schemas"]
    assert inter_api._check(inter_api.api, schemas["CobrancasResponse"], paid) == []
    assert inter_api._check(inter_api.api, schemas["CobrancaDetalhadaResponseBody"],
                            detail) == []


def test_scripted_answers_refusals_malformed_and_hangs(banks):
    ctx = banks.client_context()
    banks.c6.control("/refuse-token", {"status": 401, "body": {"error": "invalid_client"}})
    status, text = call(banks.c6.url + "/v1/auth/", ctx, "POST", form={"a": "b"})
    assert (status, json.loads(text)) == (401, {"error": "invalid_client"})
    tok = token(banks.c6, ctx, "/v1/auth/")  # only the next one is refused

    banks.c6.control("/script", {"path": "/v2/bank_slips*", "status": 503, "body": "{broken",
                                 "times": 2})
    ref = ref_c6(1, 5)
    assert call(banks.c6.url + f"/v2/bank_slips/{ref}", ctx, token=tok) == (503, "{broken")
    assert call(banks.c6.url + "/v2/bank_slips", ctx, token=tok) == (503, "{broken")
    assert call(banks.c6.url + f"/v2/bank_slips/{ref}", ctx, token=tok)[0] == 404

    banks.c6.control("/script", {"path": "/v1/auth/", "hang": True, "delay": 5})
    with pytest.raises((socket.timeout, TimeoutError, urllib.error.URLError)):
        call(banks.c6.url + "/v1/auth/", ctx, "POST", form={"a": "b"}, timeout=1)
    assert banks.c6.requests()[-1]["status"] is None


def test_state_survives_a_restart(banks, tmp_path):
    ctx = banks.client_context()
    tok = token(banks.c6, ctx, "/v1/auth/")
    call(banks.c6.url + "/v2/bank_slips", ctx, "POST", body=c6_slip("R9"), token=tok)
    banks.c6.stop()
    again = Bank("c6", banks.c6.log.parent, banks.certs)
    try:
        state = again.control("/state")
        assert [c["external_reference_id"] for c in state["charges"]] == [ref_c6(1, 9)]
        assert tok in state["tokens"]
    finally:
        again.stop()


def inter_body(**over):
    body = {"seuNumero": "VM0010000000007", "valorNominal": 150.0,
            "dataVencimento": "2025-03-20", "numDiasAgenda": 30,
            "pagador": {"cpfCnpj": "12345678901", "tipoPessoa": "FISICA", "nome": "Ana",
                        "endereco": "R" * 100, "bairro": "Centro", "cidade": "Rio",
                        "uf": "RJ", "cep": "20000000"}}
    for k, v in over.items():
        target = body["pagador"] if k in body["pagador"] or k in ("email",) else body
        if v is None:
            target.pop(k, None)
        else:
            target[k] = v
    return body


def test_requests_the_banks_would_refuse_get_400_naming_the_field(banks):
    c6 = (banks.c6, banks.client_context(), "/v2/bank_slips")
    inter = (banks.inter, banks.client_context("077"), "/cobranca/v3/cobrancas")
    payer = c6_slip("R1")["payer"]
    cases = [
        (c6, dict(c6_slip("R1"), due_date="2025-03-09"), "due_date"),
        (c6, dict(c6_slip("R1"), external_reference_id="R1"), "external_reference_id"),
        (c6, dict(c6_slip("R1"), payer=dict(payer, tax_id="1234567890")), "payer.tax_id"),
        (c6, dict(c6_slip("R1"), payer=dict(payer, name="   ")), "payer.name"),
        (c6, dict(c6_slip("R1"), payer=dict(payer, email="a" * 60 + "@loja.com.br")),
         "payer.email"),
        (c6, dict(c6_slip("R1"), payer=dict(payer, address=dict(
            payer["address"], zip_code="123456789"))), "payer.address.zip_code"),
        (c6, dict(c6_slip("R1"), description="d" * 101), "description"),
        (inter, inter_body(numDiasAgenda=90), "numDiasAgenda"),
        (inter, inter_body(uf="rj"), "pagador.uf"),
        (inter, inter_body(cpfCnpj=""), "pagador.cpfCnpj"),
        (inter, inter_body(email="a" * 45 + "@loja.com"), "pagador.email"),
        (inter, inter_body(cep="123456789"), "pagador.cep"),
    ]
    for (bank, ctx, path), body, field in cases:
        tok = token(bank, ctx, "/v1/auth/" if bank.name == "c6" else "/oauth/v2/token")
        status, text = call(bank.url + path, ctx, "POST", body=body, token=tok)
        assert status == 400 and field in text, (field, text)
    assert banks.c6.control("/state")["charges"] == []
    assert banks.inter.control("/state")["charges"] == []

    # what the published schemas allow is taken: a 100-character description at C6, a
    # 100-character street and no house number at Inter
    tok = token(banks.c6, c6[1], "/v1/auth/")
    assert call(banks.c6.url + c6[2], c6[1], "POST", body=dict(c6_slip("R1"),
                description="d" * 100), token=tok)[0] == 201
    tok = token(banks.inter, inter[1], "/oauth/v2/token")
    assert call(banks.inter.url + inter[2], inter[1], "POST", body=inter_body(),
                token=tok)[0] == 200

    # a token request without the scope Inter requires
    status, text = call(banks.inter.url + "/oauth/v2/token", inter[1], "POST",
                        form={"grant_type": "client_credentials", "client_id": "a",
                              "client_secret": "b"})
    assert status == 400 and "scope" in text


def test_a_reference_is_registered_once(banks):
    ctx = banks.client_context()
    tok = token(banks.c6, ctx, "/v1/auth/")
    first = call(banks.c6.url + "/v2/bank_slips", ctx, "POST", body=c6_slip("R3"), token=tok)
    again = call(banks.c6.url + "/v2/bank_slips", ctx, "POST", body=c6_slip("R3"), token=tok)
    assert first[0] == 201 and again[0] == 400 and "external_reference_id" in again[1]

    ictx = banks.client_context("077")
    itok = token(banks.inter, ictx, "/oauth/v2/token")
    base = banks.inter.url + "/cobranca/v3/cobrancas"
    assert call(base, ictx, "POST", body=inter_body(), token=itok)[0] == 200
    status, text = call(base, ictx, "POST", body=inter_body(), token=itok)
    assert status == 400 and "duplicada" in text
    # another amount is another charge for Inter's idempotency key
    assert call(base, ictx, "POST", body=inter_body(valorNominal=151.0), token=itok)[0] == 200


def test_look_ups_follow_the_charges_added_and_forgotten(banks):
    ctx = banks.client_context()
    base = banks.c6.url + "/v2/bank_slips"
    for _ in range(2):  # the second time after a reset: nothing of the first is left
        tok = token(banks.c6, ctx, "/v1/auth/")
        assert call(f"{base}/{ref_c6(1, 4)}", ctx, token=tok)[0] == 404
        assert call(base, ctx, "POST", body=c6_slip("R4"), token=tok)[0] == 201
        assert call(f"{base}/{ref_c6(1, 4)}", ctx, token=tok)[0] == 200
        # a charge put in through the control side is found, and its reference is taken
        assert call(f"{base}/{ref_c6(1, 5)}", ctx, token=tok)[0] == 404
        banks.c6.control("/charges", dict(c6_slip("R5"), id="c6-r5", status="CREATED"))
        status, text = call(f"{base}/{ref_c6(1, 5)}", ctx, token=tok)
        assert status == 200 and json.loads(text)["id"] == "c6-r5"
        assert call(base, ctx, "POST", body=c6_slip("R5"), token=tok)[0] == 400
        banks.c6.control("/reset", {})
        banks.c6.control("/config", {"today": TODAY})


def test_published_rate_limits_answer_429_with_retry_after(banks):
    ctx = banks.client_context("077")
    banks.inter.control("/config", {"rate_limits": {"token": 5, "api": 10}})
    statuses = []
    for _ in range(6):
        form = {"grant_type": "client_credentials", "client_id": "a", "client_secret": "b",
                "scope": "boleto-cobranca.read"}
        req_status, _ = call(banks.inter.url + "/oauth/v2/token", ctx, "POST", form=form)
        statuses.append(req_status)
    assert statuses == [200] * 5 + [429]
    limited = banks.inter.requests("POST", "/oauth/v2/token")[-1]
    assert limited["status"] == 429
    req = urllib.request.Request(banks.inter.url + "/oauth/v2/token", data=b"x=1",
                                 method="POST")
    try:
        urllib.request.urlopen(req, context=ctx, timeout=10)
    except urllib.error.HTTPError as e:
        assert e.code == 429 and 1 <= int(e.headers["Retry-After"]) <= 60
