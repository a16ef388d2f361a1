"""The reminder WhatsApp through Meta's Cloud API stand-in, a generic provider stand-in and
the maker's gateway (real sshd)."""
import base64
import json
import time

import pytest

from mailservers import mail_certs  # noqa: F401
from reminders import run_probe, write_ajustes
from sshgw import ssh_gateway, sshd, wa_gateway  # noqa: F401
from standins import graph_api, provider  # noqa: F401

HOJE = "2025-03-13"
TO = "5511987654321@c.us"
TOKEN = "EAAG-token-de-teste-0123456789"
SEGREDO = "chave-secreta-do-bsp-42"
CAND = {"emp": 1, "bid": 1520, "doc": "NF-12", "nome": 'MARIA "D\'AVILA"\\ LTDA',
        "valor": 1234.5, "venc": "2025-03-14", "pix": " 0002PIX\u00e7 ", "linha": ""}
MENSAGEM = ('Ola, Maria "D\'Avila"\\ Ltda!\n\nLembrete: seu boleto *NF-12* vence amanha.\n'
            "Vencimento: 14/03/2025\nValor: R$ 1.234,50\n\n*PIX copia e cola:*\n0002PIX\u00e7\n"
            "\n_Caso ja tenha efetuado o pagamento, favor desconsiderar esta mensagem._\n"
            "\nLoja da Ana\nPara nao receber estas mensagens, responda SAIR.")


def cliente(whatsapp):
    return {"nome": "Loja", "lembretes": {"assinatura": "Loja da Ana", "whatsapp": whatsapp}}


def send(data_dir, whatsapp, cand=CAND, env=None):
    return run_probe("wa", data_dir, {"candidato": cand, "cliente": cliente(whatsapp),
                                      "hoje": HOJE, "to": TO}, env=env)


@pytest.fixture
def graph(graph_api, programdata, mail_certs):
    g = graph_api(TOKEN, "109876543210", ["lembrete_boleto:pt_BR:5", "aviso_pix:en_US:2"])
    write_ajustes(programdata, GRAPH_HOST=g.url, CA_BUNDLE=str(mail_certs / "ca.pem"))
    return g


def test_cloud_api_gets_the_template_with_the_default_parameters(programdata, graph):
    long_name = "A" * 1500
    r = send(programdata, {"modo": "waba", "waba": {"phone_id": "109876543210", "token": TOKEN,
                                                    "template": "lembrete_boleto"}},
             cand=dict(CAND, nome=long_name))
    assert r["ok"], r
    assert r["info"].startswith('HTTP 200 {"messaging_product": "whatsapp"'), r
    assert TOKEN not in json.dumps(r)
    [req] = graph.requests()
    assert req["method"] == "POST" and req["path"] == "/v21.0/109876543210/messages"
    assert req["headers"]["Authorization"] == f"Bearer {TOKEN}"
    assert req["headers"]["Content-Type"] == "application/json"
    assert req["body"].isascii()  # non-ASCII goes as escapes
    body = json.loads(req["body"])
    assert list(body) == ["messaging_product", "to", "type", "template"]
    assert body["to"] == "5511987654321" and body["type"] == "template"
    tpl = body["template"]
    assert tpl["name"] == "lembrete_boleto" and tpl["language"] == {"code": "pt_BR"}
    [comp] = tpl["components"]
    assert comp["type"] == "body"
    assert [p["type"] for p in comp["parameters"]] == ["text"] * 5
    assert [p["text"] for p in comp["parameters"]] == [
        "A" + "a" * 999, "NF-12", "vence amanha", "1.234,50", "14/03/2025"]


def test_cloud_api_named_parameters_version_and_language(programdata, graph):
    cand = dict(CAND, pix="", linha="3419 1")
    r = send(programdata, {"modo": "WABA", "waba": {
        "phone_id": "109876543210", "token": TOKEN, "template": "aviso_pix", "lang": "en_US",
        "versao": "v19.0", "params": ["pix", "linha"]}}, cand=cand)
    assert r["ok"], r
    [req] = graph.requests()
    assert req["path"] == "/v19.0/109876543210/messages"
    body = json.loads(req["body"])
    assert body["template"]["language"] == {"code": "en_US"}
    assert body["template"]["components"][0]["parameters"] == [
        {"type": "text", "text": ""}, {"type": "text", "text": "34191"}]


@pytest.mark.parametrize("waba, status", [
    ({"template": "nao_aprovado"}, 400),
    ({"template": "lembrete_boleto", "params": ["nome"]}, 400),
    ({"template": "lembrete_boleto", "token": "outro-token-invalido"}, 401),
])
def test_cloud_api_refusals_are_reported(programdata, graph, waba, status):
    r = send(programdata, {"modo": "waba", "waba": {"phone_id": "109876543210", "token": TOKEN,
                                                    **waba}})
    assert not r["ok"]
    assert r["info"].startswith(f"HTTP {status} "), r
    assert len(r["info"]) <= len(f"HTTP {status} ") + 180
    assert TOKEN not in r["info"] and "outro-token-invalido" not in r["info"]
    assert [q["status"] for q in graph.requests()] == [status]


def test_provider_default_body_is_json_with_the_whole_message(programdata, provider):
    p = provider()
    r = send(programdata, {"modo": "api", "api": {"url": p.url + "/v1/send"}})
    assert r["ok"], r
    assert r["info"] == 'HTTP 200 {"status": "queued", "id": "prov1"}'
    [req] = p.requests()
    assert req["method"] == "POST" and req["path"] == "/v1/send" and req["query"] == ""
    assert req["headers"]["Content-Type"] == "application/json"
    assert json.loads(req["body"]) == {"to": "5511987654321", "message": MENSAGEM}
    assert "\n" not in req["body"] and "\\n" in req["body"]
    assert "\u00e7" in req["body"]  # non-ASCII kept
    assert send(programdata, {"modo": "api", "api": {"url": p.url}},
                cand=dict(CAND, nome="B" * 1500))["ok"]
    assert "Ola, B" + "b" * 1499 + "!" in json.loads(p.requests()[1]["body"])["message"]


def test_provider_text_body_headers_and_url_placeholders(programdata, provider):
    p = provider()
    api = {"url": p.url + "/send/{{to}}?nome={{nome}}&doc={{documento}}&x={{desconhecido}}",
           "metodo": "PUT",
           "headers": {"Content-Type": "application/x-www-form-urlencoded",
                       "Authorization": f"Bearer {SEGREDO}", "X-Valor": "R$ {{valor}}"},
           "body": "to={{to}}&msg={{mensagem}}"}
    r = send(programdata, {"modo": "api", "api": api}, cand=dict(CAND, doc="12/A&B"))
    assert r["ok"], r
    [req] = p.requests()
    assert req["method"] == "PUT"
    assert req["path"] == "/send/5511987654321"
    assert req["query"] == ("nome=Maria%20%22D%27Avila%22%5C%20Ltda&doc=12%2FA%26B"
                            "&x={{desconhecido}}")
    assert req["headers"]["Authorization"] == f"Bearer {SEGREDO}"
    assert req["headers"]["X-Valor"] == "R$ 1.234,50"
    assert req["body"] == "to=5511987654321&msg=" + MENSAGEM.replace("NF-12", "12/A&B")


def test_provider_400_is_reported_without_its_secrets(programdata, provider):
    p = provider("--status", "400", "--answer", f'{{"error": "bad key {SEGREDO}"}}')
    api = {"url": p.url + "/send", "headers": {"X-Api-Key": SEGREDO}}
    r = send(programdata, {"modo": "api", "api": api})
    assert not r["ok"]
    assert r["info"] == 'HTTP 400 {"error": "bad key ***"}'
    p5 = provider("--status", "500", "--answer", "")
    r = send(programdata, {"modo": "api", "api": {"url": p5.url}})
    assert not r["ok"] and r["info"].startswith("HTTP 500 "), r


OPACA = "3EBC7A1A0F92D4B8C5E1A2B3"


OPACA = "3EBC7A1A0F92D4B8C5E1A2B3"
BASIC = base64.b64encode(f"user:{SEGREDO}".encode()).decode()


@pytest.mark.parametrize("api, echoed", [
    ({"url": "/send?apikey=" + SEGREDO}, SEGREDO),
    ({"url": "/send?token=k%2B42%2Fz%3D"}, "k+42/z="),  # quoted decoded
    ({"url": "/send?instance=" + OPACA}, OPACA),  # a key by its looks, whatever its name
    ({"url": f"/instances/1/token/{SEGREDO}/send-text"}, SEGREDO),
    ({"url": f"//user:{SEGREDO}@127.0.0.1:PORT/send"}, BASIC),  # sent as Basic auth
    ({"url": "/send", "body": {"auth": {"api_key": SEGREDO}, "to": "{{to}}"}}, SEGREDO),
    ({"url": "/send", "body": f"key={SEGREDO}&to={{{{to}}}}"}, SEGREDO),
    ({"url": "/send", "headers": {"Authorization": f"Bearer {SEGREDO}"}}, SEGREDO),
    ({"url": "/send", "headers": {"X-Api-Key": SEGREDO}}, SEGREDO),
])
def test_a_provider_echoing_its_key_never_shows_it(programdata, provider, api, echoed):
    p = provider("--status", "401", "--echo")
    url = api["url"]
    api = dict(api, url=("http:" + url.replace("PORT", str(p.port))) if url.startswith("//")
               else p.url + url)
    r = send(programdata, {"modo": "api", "api": api})
    assert not r["ok"] and r["info"].startswith('HTTP 401 {"error": "recusado"'), r
    # The stand-in quoted it, and the quote was masked.
    [req] = p.requests()
    assert echoed in req["answer"] and "***" in r["info"], (req, r)
    for s in (SEGREDO, echoed):
        assert s not in json.dumps(r, ensure_ascii=False), r


def test_a_provider_that_hangs_fails_within_the_timeout(programdata, provider):
    p = provider("--hang")
    start = time.monotonic()
    r = send(programdata, {"modo": "api", "api": {"url": p.url + "/send"}})
    took = time.monotonic() - start
    assert not r["ok"] and r["info"].startswith("HTTP 0 "), r
    assert 29 <= took < 45, took
    assert len(p.requests()) == 1


def test_an_endless_answer_is_read_only_up_to_its_bound(programdata, provider):
    p = provider("--endless")
    start = time.monotonic()
    r = send(programdata, {"modo": "api", "api": {"url": p.url + "/send"}})
    assert r["ok"], r
    assert r["info"] == "HTTP 200 " + "x" * 180
    assert time.monotonic() - start < 20


def test_gateway_mode_in_capitals_sends_the_text_unchanged(programdata, ssh_gateway, wa_gateway):
    gw = wa_gateway()
    write_ajustes(programdata, GW_HOST="127.0.0.1", GW_PORT_SSH=str(ssh_gateway.port))
    r = send(programdata, {"modo": "QR"}, env=ssh_gateway.env())
    assert r["ok"], r
    [body] = gw.requests()
    assert json.loads(body) == {"to": TO, "message": MENSAGEM}
