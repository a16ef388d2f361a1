"""A client saved from the configuration window gets its reminders: clientes.json in the
window's form (tests/data/clientes_janela.json, every number as the window writes it, the caps
left to their defaults) in a real run of tervane-lembretes against the ERP, the authenticated
relay of email.env and a WhatsApp provider, with the clock moved by faketime. A number a person
adds out of its range is refused, naming the key and the range."""
import json
from datetime import datetime, timedelta

import pytest

import erp
from avisos import emitido, limpar, pessoa, rodar
from calendario import dia_util
from conftest import ROOT
from mailservers import env_for, make_certs, smtp_server  # noqa: F401
from standins import provider  # noqa: F401



def proximo_dia_util():
    """10:00 of the next business day that is 3 business days before one and 7 after one (the
    boletos' due dates): within the sending hours and within the relay certificate's life,
    which starts now."""
    d = datetime.now().replace(hour=10, minute=0, second=0, microsecond=0) + timedelta(days=1)
    while not all(dia_util(d.date() + timedelta(days=n)) for n in (0, 3, -7)):
        d += timedelta(days=1)
    return d


DIA = proximo_dia_util()
HOJE = DIA.date()
TAG = "[lembretes][Loja Janela]"
# agent.json as the window saves it.
AGENT = '{\n  "intervalo": 300,\n  "dias": 7,\n  "fbclient": ""\n}'


def salvar_como_a_janela(data, db, api_url, acrescimo=""):
    """The window's file with this machine's values; the password in the clear, since the
    window's protected form reads back only where it was made. `acrescimo`: keys a person adds
    at the top of the "lembretes" object."""
    texto = (ROOT / "tests" / "data" / "clientes_janela.json").read_text(encoding="utf-8")
    for marca, valor in (("@DATABASE@", db), ("@PASSWORD@", erp.PASSWORD),
                         ("@API_URL@", api_url)):
        texto = texto.replace(marca, valor)
    if acrescimo:
        texto = texto.replace('"lembretes": {\n', '"lembretes": {\n      ' + acrescimo + ",\n")
    (data / "clientes.json").write_text(texto, encoding="utf-8")
    (data / "agent.json").write_text(AGENT, encoding="utf-8")


@pytest.fixture
def canais(erp_db, programdata, smtp_server, provider, tmp_path):
    """Two issued boletos of one payer with a mobile number (D-3 and D+7 today), the relay of
    email.env and a provider."""
    limpar(erp_db)
    pessoa(erp_db, 1, cel="(21) 98765-4321")
    emitido(erp_db, 1, HOJE + timedelta(days=3))
    emitido(erp_db, 2, HOJE - timedelta(days=7))
    certs = make_certs(tmp_path / "certs", days=30)
    relay = smtp_server(certs=certs, user="relay-user", password="S3nh@-secreta")
    (programdata / "email.env").write_text("\n".join(env_for(relay)) + "\n", encoding="utf-8")
    (programdata / "ajustes.json").write_text(
        json.dumps({"CA_BUNDLE": str(certs / "ca.pem")}), encoding="utf-8")
    return relay, provider()


def test_a_client_saved_from_the_window_gets_its_reminders(erp_db, programdata, canais,
                                                           tmp_path):
    relay, prov = canais
    salvar_como_a_janela(programdata, erp_db, prov.url + "/v1/messages")
    r = rodar("tervane-lembretes", quando=DIA, tmp=tmp_path)
    assert r.returncode == 0, r
    assert r.lines[:3] == [
        f"{TAG} hoje {HOJE.isoformat()} | candidatos abertos: 2 | A ENVIAR: 4 | sem contato: 0 | "
        "sem forma de pagto: 0",
        "   email            2  (D-3=1, D+7=1)",
        "   whatsapp         2  (D-3=1, D+7=1)"]
    for linha in ("   [email] BOL=1 D-3 -> pagador1@example.com : OK",
                  "   [email] BOL=2 D+7 -> pagador2@example.com : OK",
                  "   [whatsapp] BOL=1 D-3 -> 5521987654321@c.us : OK",
                  "   [whatsapp] BOL=2 D+7 -> 5521987654321@c.us : OK"):
        assert linha in r.lines, r
    assert any(ln.startswith(f"{TAG} RESUMO: 4 enviados") for ln in r.lines), r

    mails = relay.messages()
    assert sorted(m["msg"]["To"] for m in mails) == ["pagador1@example.com",
                                                     "pagador2@example.com"]
    assert all(m["login"] == "relay-user" and m["tls"] for m in mails)
    assert {m["msg"]["From"] for m in mails} == {"Loja Janela <cobranca@lojajanela.com.br>"}
    corpos = sorted(json.loads(q["body"])["message"] for q in prov.requests())
    assert len(corpos) == 2
    assert "seu boleto *NF 1* vence em 3 dias" in corpos[0]
    assert "seu boleto *NF 2* esta vencido ha 7 dias" in corpos[1]
    assert {json.loads(q["body"])["to"] for q in prov.requests()} == {"5521987654321"}

    # Recorded: the same day sends nothing again.
    de_novo = rodar("tervane-lembretes", quando=DIA, tmp=tmp_path)
    assert de_novo.returncode == 0, de_novo
    assert "A ENVIAR: 0" in de_novo.lines[0]
    assert len(relay.messages()) == 2 and len(prov.requests()) == 2


@pytest.mark.parametrize("acrescimo, recusa", [
    ('"cap_email_dia": 3000000000',
     '"lembretes.cap_email_dia" deve ser um numero inteiro de 0 a 100000, veio 3000000000'),
    ('"cap_wa_dia": 2147483648',
     '"lembretes.cap_wa_dia" deve ser um numero inteiro de 0 a 100000, veio 2147483648'),
    ('"max_atraso_dias": 3000000000',
     '"lembretes.max_atraso_dias" deve ser um numero inteiro de 0 a 3650, veio 3000000000'),
])
def test_a_number_out_of_range_is_refused_naming_key_and_range(erp_db, programdata, canais,
                                                               tmp_path, acrescimo, recusa):
    relay, prov = canais
    salvar_como_a_janela(programdata, erp_db, prov.url + "/v1/messages", acrescimo)
    r = rodar("tervane-lembretes", quando=DIA, tmp=tmp_path)
    assert r.returncode != 0, r
    assert f"clientes.json: cliente 'Loja Janela': a chave {recusa}" in r.stdout + r.stderr, r
    assert relay.messages() == [] and prov.requests() == []
