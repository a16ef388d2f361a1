"""The reminder run through the Cloud API stand-in answering error codes on request: a number
that cannot receive, refusals that stop the WhatsApp channel for the run, rate limits that
wait and try once more, and any other code as an ordinary failure."""
import csv
import json
import re
from datetime import date

import pytest

import avisos
from avisos import emitido, limpar, pessoa, registros, rodar
from calendario import ultimo_dia_util
from mailservers import mail_certs, smtp_server  # noqa: F401
from standins import graph_api  # noqa: F401

HOJE = date.today()  # the stand-in's certificate is valid from today for a few days
TOKEN = "EAAG-token-de-teste-0123456789"
PHONE = "109876543210"
STORE = "lembretes_cobranca.sqlite"
RESUMO = re.compile(r"^\[lembretes\]\[Loja Centro\] RESUMO: (\d+) enviados em \d+s "
                    r"\(email (\d+), WhatsApp (\d+)\); restam (\d+) a enviar(.*)$")


def numero(i):
    return f"552198765432{i}"


@pytest.fixture
def loja(erp_db, programdata, smtp_server, mail_certs):
    """Three payers due on the last business day, each with an e-mail and a mobile number;
    returns a runner that starts the Graph stand-in with the given arguments and runs the
    reminders."""
    limpar(erp_db)
    for i in (1, 2, 3):
        pessoa(erp_db, i, cnpj=f"{i}", cel=f"(21) 98765-432{i}")
        emitido(erp_db, i, ultimo_dia_util(HOJE), BOL_SACADO_CNPJ_CPF=f"{i}")
    relay = smtp_server()

    def run(graph_args, graph_api):
        g = graph_api(TOKEN, PHONE, ["lembrete_boleto:pt_BR:5"], *graph_args)
        avisos.ajustes(programdata, GRAPH_HOST=g.url, CA_BUNDLE=mail_certs / "ca.pem")
        avisos.clientes(programdata, erp_db, lembretes={
            "ativo": True, "desde": "2020-01-01", "canais": ["whatsapp", "email"],
            "cap_wa_dia": 50,
            "email": {"modo": "vm_email", "host": "127.0.0.1", "porta": relay.port},
            "whatsapp": {"modo": "waba", "waba": {"phone_id": PHONE, "token": TOKEN,
                                                  "template": "lembrete_boleto"}}})
        r = rodar("tervane-lembretes", "--force", tmp=programdata.parent / "tmp")
        assert r.returncode == 0, r
        r.graph = [json.loads(q["body"])["to"] for q in g.requests()]
        r.store = [(bid, canal) for _, bid, _, canal, _ in registros(programdata, STORE)]
        [m] = [m for m in map(RESUMO.match, r.lines) if m]
        r.resumo = tuple(int(x) for x in m.groups()[:4]) + (m.group(5),)
        r.mails = len(relay.messages())
        arquivo = programdata / "lembretes_motivos" / f"motivos_Loja_Centro_{HOJE}.csv"
        with open(arquivo, encoding="utf-8-sig", newline="") as f:
            r.motivos = {(int(ln["boleto"]), ln["canal"]): ln["codigo"]
                         for ln in csv.DictReader(f, delimiter=";")}
        return r

    return run


def todos_os_emails(r):
    return r.mails == 3 and [b for b, c in r.store if c == "email"] == [1, 2, 3]


def test_a_number_that_cannot_receive_is_named_counted_and_tried_again(loja, graph_api):
    r = loja(["--erro", f"{numero(2)}=131026"], graph_api)
    assert (f"   [!] o numero {numero(2)} nao recebe mensagens de WhatsApp (sem WhatsApp ou app "
            "antigo): peca outro numero ao pagador (Cloud API 131026)") in r.lines, r
    assert r.resumo == (5, 3, 2, 1, "; 1 numero(s) sem WhatsApp")
    assert r.graph == [numero(1), numero(2), numero(3)] and todos_os_emails(r)
    assert (2, "whatsapp") not in r.store and (3, "whatsapp") in r.store
    assert [r.motivos[(b, "whatsapp")] for b in (1, 2, 3)] == ["enviado", "sem_whatsapp",
                                                              "enviado"]
    again = loja(["--erro", f"{numero(2)}=131026"], graph_api)
    assert again.graph == [numero(2)] and "A ENVIAR: 1" in again.lines[0]


@pytest.mark.parametrize("code", [132000, 132001, 132005, 132007, 132012, 190])
def test_a_refusal_that_every_message_would_meet_stops_whatsapp_for_the_run(loja, graph_api,
                                                                             code):
    r = loja(["--erro", f"{numero(1)}={code}"], graph_api)
    parado = [ln for ln in r.lines if "WhatsApp PARADO" in ln]
    assert len(parado) == 1 and f"codigo {code} " in parado[0], r
    assert ("waba.token" if code == 190 else "waba.") in parado[0]
    # Only the first message reached the API; the e-mails went on; nothing of WhatsApp is
    # recorded, so the next run tries every one.
    assert r.graph == [numero(1)] and todos_os_emails(r)
    assert r.resumo == (3, 3, 0, 3, f"; WhatsApp parado (Cloud API {code})")
    assert TOKEN not in r.stdout
    assert {r.motivos[(b, "whatsapp")] for b in (1, 2, 3)} == {"canal_parado"}
    assert {r.motivos[(b, "email")] for b in (1, 2, 3)} == {"enviado"}
    again = loja([], graph_api)
    assert again.graph == [numero(1), numero(2), numero(3)]
    assert again.resumo == (3, 0, 3, 0, "")


@pytest.mark.parametrize("code", [130429, 131056, 80007])
@pytest.mark.parametrize("retry_after, espera", [("7", 7.0), (None, 3.0), ("9999", 30.0)])
def test_a_rate_limit_waits_and_tries_that_message_once_more(loja, graph_api, code, retry_after,
                                                             espera):
    extra = ["--erro", f"{numero(1)}={code}", "--vezes", "1"]
    if retry_after:
        extra += ["--retry-after", retry_after]
    r = loja(extra, graph_api)
    assert r.graph == [numero(1), numero(1), numero(2), numero(3)], r
    assert f"      wa(waba): " in r.stdout and f"(codigo {code}); nova tentativa em " in r.stdout
    assert r.resumo == (6, 3, 3, 0, "")
    assert r.pausas.count(espera) >= 1 and len(r.pausas) == 6  # five between sends, one wait


def test_a_rate_limit_that_lasts_fails_the_message_and_the_run_goes_on(loja, graph_api):
    r = loja(["--erro", f"{numero(1)}=130429", "--retry-after", "1"], graph_api)
    assert r.graph == [numero(1), numero(1), numero(2), numero(3)], r
    assert "   [whatsapp] BOL=1 D+0 -> 5521987654321@c.us : falhou" in r.lines
    assert r.motivos[(1, "whatsapp")] == "falhou"
    assert r.resumo == (5, 3, 2, 1, "")


def test_any_other_code_is_an_ordinary_failure(loja, graph_api):
    r = loja(["--erro", f"{numero(1)}=131000"], graph_api)
    assert r.graph == [numero(1), numero(2), numero(3)], r
    assert "      wa(waba): HTTP 500 " in r.stdout and "[!]" not in r.stdout
    assert r.resumo == (5, 3, 2, 1, "")
