"""The bank stand-ins keep the contract the adapters, the cycles and the demo rely on."""
import json
import socket
import ssl
import urllib.error

import pytest

from banks import Bank, bank_certs, banks, call  # noqa: F401


def token(bank, ctx, path):
    status, text = call(bank.url + path, ctx, "POST",
                        form={"grant_type": "client_credentials", "client_id": "a",
                              "client_secret": "b"})
    assert status == 200, text
    return json.loads(text)["access_token"]


def c6_slip(ref, amount=150.0):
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
    bad["payment_method"]["bank_slip"]["billing_scheme"] = ""
    status, text = call(banks.c6.url + "/v2/bank_slips", ctx, "POST", body=bad, token=tok)
    assert status == 400 and "billing_scheme" in text

    banks.c6.control("/pay", {"ref": "R1", "payments": [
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
    assert pages[0]["content"][0]["external_reference_id"] == "R1"
    assert pages[0]["content"][0]["payments"][1]["amount"] == "50.00"
    outside = json.loads(call(f"{banks.c6.url}/v2/bank_slips?status=PAID&payment_date_from="
                              f"2025-04-01&payment_date_to=2025-04-30&page=0", ctx,
                              token=tok)[1])
    assert outside["content"] == [] and outside["total_pages"] == 0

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
            "pagador": {"cpfCnpj": "", "tipoPessoa": "FISICA", "nome": "Cliente",
                        "endereco": "N/D", "numero": "S/N", "bairro": "Centro",
                        "cidade": "N/D", "uf": "RJ", "cep": "00000000"}}
    base = banks.inter.url + "/cobranca/v3/cobrancas"
    status, text = call(base, ctx, "POST", body=body, token=tok)
    assert status == 200, text
    cod = json.loads(text)["codigoSolicitacao"]
    assert [call(f"{base}/{cod}", ctx, token=tok)[0] for _ in range(3)] == [404, 404, 200]
    detail = json.loads(call(f"{base}/{cod}", ctx, token=tok)[1])
    assert detail["boleto"]["nossoNumero"] and detail["pix"]["pixCopiaECola"]
    assert len(detail["boleto"]["linhaDigitavel"]) == 47

    found = json.loads(call(f"{base}?dataInicial=2025-03-20&dataFinal=2025-03-20&filtrarDataPor="
                            f"VENCIMENTO&itensPorPagina=100&paginacao.paginaAtual=0", ctx,
                            token=tok)[1])
    assert [c["cobranca"]["seuNumero"] for c in found["cobrancas"]] == ["VM0010000000007"]

    banks.inter.control("/pay", {"id": cod, "amount": "153.50", "date": "2025-03-21"})
    paid = json.loads(call(f"{base}?dataInicial=2025-03-15&dataFinal=2025-03-22&filtrarDataPor="
                           f"PAGAMENTO&situacao=RECEBIDO&itensPorPagina=100"
                           f"&paginacao.paginaAtual=0", ctx, token=tok)[1])
    assert paid["totalPaginas"] == 1
    assert paid["cobrancas"][0]["cobranca"]["valorTotalRecebido"] == "153.50"


def test_scripted_answers_refusals_malformed_and_hangs(banks):
    ctx = banks.client_context()
    banks.c6.control("/refuse-token", {"status": 401, "body": {"error": "invalid_client"}})
    status, text = call(banks.c6.url + "/v1/auth/", ctx, "POST", form={"a": "b"})
    assert (status, json.loads(text)) == (401, {"error": "invalid_client"})
    tok = token(banks.c6, ctx, "/v1/auth/")  # only the next one is refused

    banks.c6.control("/script", {"path": "/v2/bank_slips*", "status": 503, "body": "{broken",
                                 "times": 2})
    assert call(banks.c6.url + "/v2/bank_slips/x", ctx, token=tok) == (503, "{broken")
    assert call(banks.c6.url + "/v2/bank_slips", ctx, token=tok) == (503, "{broken")
    assert call(banks.c6.url + "/v2/bank_slips/x", ctx, token=tok)[0] == 404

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
        assert [c["external_reference_id"] for c in state["charges"]] == ["R9"]
        assert tok in state["tokens"]
    finally:
        again.stop()
