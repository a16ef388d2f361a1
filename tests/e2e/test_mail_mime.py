"""The MIME writer's messages as a mail reader (Python's email package) parses them."""
import os
import re
from datetime import datetime, timedelta, timezone
from email.utils import parsedate_to_datetime

import pytest

from mailservers import (build_mime, env_for, mail_certs, probe, smtp_send,  # noqa: F401
                         smtp_server, write_settings, write_spec)

SENDER = "cobranca@velmora.com.br"
PDF = b"%PDF-1.4\n" + bytes(range(256)) * 40 + b"\n%%EOF\n"
TEXTO = "Olá, José!\n\nSegue sua cobrança.\nValor: R$ 1.234,50\n"
HTML = "<div><p>Olá, <b>José</b>!</p>\n<p>Cobrança &amp; PIX</p></div>"


def spec(tmp_path, **over):
    pdf = tmp_path / "boleto.pdf"
    pdf.write_bytes(PDF)
    s = {"from": ["José da Silva & Filhos", SENDER], "to": [["", "ana@example.com"]],
         "reply_to": ["Suporte Velmora", "suporte@velmora.com.br"],
         "subject": "Lembrete: boleto 1520 - vence amanhã", "texto": TEXTO, "html": HTML,
         "anexos": [{"nome": "boleto_1520.pdf", "arquivo": str(pdf)}],
         "dominio_id": "velmora.com.br",
         "cabecalhos": [["List-Unsubscribe", f"<mailto:{SENDER}?subject=SAIR>"],
                        ["List-Unsubscribe-Post", "List-Unsubscribe=One-Click"]]}
    s.update(over)
    return s


def header_block(raw):
    return raw.split(b"\r\n\r\n", 1)[0]


def test_received_message_has_the_expected_structure(tmp_path, smtp_server, mail_certs):
    srv = smtp_server(certs=mail_certs, user="u", password="p")
    write_settings(tmp_path, env_for(srv, user="u", password="p"), ca_bundle=mail_certs / "ca.pem")
    assert smtp_send(tmp_path, spec(tmp_path))["ok"]
    [got] = srv.messages()
    m = got["msg"]
    assert list(m.keys()) == ["From", "To", "Reply-To", "Subject", "Date", "Message-ID",
                              "List-Unsubscribe", "List-Unsubscribe-Post", "MIME-Version",
                              "Content-Type"]
    assert m.get_content_type() == "multipart/mixed"
    alt, att = m.get_payload()
    assert alt.get_content_type() == "multipart/alternative"
    plain, html = alt.get_payload()
    assert (plain.get_content_type(), plain.get_content_charset()) == ("text/plain", "utf-8")
    assert (html.get_content_type(), html.get_content_charset()) == ("text/html", "utf-8")
    assert plain.get_content().replace("\r\n", "\n") == TEXTO
    assert html.get_content().replace("\r\n", "\n") == HTML
    assert att.get_content_type() == "application/pdf"
    assert att["Content-Transfer-Encoding"] == "base64"
    assert att.get_content_disposition() == "attachment"
    assert att.get_filename() == "boleto_1520.pdf"
    assert att.get_content() == PDF
    assert m["List-Unsubscribe"] == f"<mailto:{SENDER}?subject=SAIR>"
    assert m["Reply-To"] == "Suporte Velmora <suporte@velmora.com.br>"
    assert got["mail_from"] == SENDER and got["rcpt_tos"] == ["ana@example.com"]


@pytest.mark.parametrize("tz, offset", [
    ("America/Sao_Paulo", timedelta(hours=-3)),
    ("UTC", timedelta(0)),
    ("Asia/Kolkata", timedelta(hours=5, minutes=30)),
])
def test_date_is_rfc5322_with_the_local_offset(tmp_path, tz, offset):
    m, raw = build_mime(tmp_path, spec(tmp_path), env={**os.environ, "TZ": tz})
    assert re.fullmatch(r"(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d{2} "
                        r"(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} "
                        r"\d{2}:\d{2}:\d{2} [+-]\d{4}", str(m["Date"])), m["Date"]
    when = parsedate_to_datetime(str(m["Date"]))
    assert when.utcoffset() == offset
    assert abs(when - datetime.now(timezone.utc)) < timedelta(minutes=5)


def test_message_id_is_unique_with_the_given_domain(tmp_path):
    ids = {str(build_mime(tmp_path, spec(tmp_path, dominio_id="loja.com.br"))[0]["Message-ID"])
           for _ in range(3)}
    assert len(ids) == 3
    for mid in ids:
        assert re.fullmatch(r"<\d+\.\d+\.\d+@loja\.com\.br>", mid), mid


@pytest.mark.parametrize("name", [
    "José da Silva & Filhos",
    'Silva, Ana "Loja"',
    "Ação (Matriz) <vendas>",
    "Velmora",
])
def test_display_names_are_encoded_and_read_back(tmp_path, name):
    m, raw = build_mime(tmp_path, spec(tmp_path, **{"from": [name, SENDER]}))
    header_block(raw).decode("ascii")  # every header travels as ASCII
    assert m["From"].addresses[0].display_name == name
    assert m["From"].addresses[0].addr_spec == SENDER
    assert m["Subject"] == "Lembrete: boleto 1520 - vence amanhã"
    if name == "Velmora":
        assert f"From: Velmora <{SENDER}>\r\n".encode() in raw


def test_line_breaks_in_erp_text_cannot_add_headers(tmp_path, smtp_server, mail_certs):
    srv = smtp_server(certs=mail_certs, user="u", password="p")
    write_settings(tmp_path, env_for(srv, user="u", password="p"), ca_bundle=mail_certs / "ca.pem")
    evil = spec(tmp_path,
                **{"from": ["Loja\r\nBcc: intruso@evil.example", SENDER],
                   "subject": "Boleto 12\r\nBcc: intruso@evil.example\r\nX-Injetado: 1",
                   "anexos": [{"nome": "b.pdf\r\nX-Anexo: 1", "arquivo": str(tmp_path / "b.pdf")}]})
    (tmp_path / "b.pdf").write_bytes(PDF)
    r = smtp_send(tmp_path, evil)
    assert r["ok"], r
    [got] = srv.messages()
    m = got["msg"]
    assert got["rcpt_tos"] == ["ana@example.com"]
    assert m["Bcc"] is None and m["X-Injetado"] is None
    assert "\n" not in str(m["Subject"]) and "X-Injetado: 1" in str(m["Subject"])
    assert m["From"].addresses[0].addr_spec == SENDER
    for part in m.walk():
        assert part["X-Anexo"] is None


def test_an_address_holding_another_recipient_is_refused(tmp_path):
    bad = spec(tmp_path, to=[["", "ana@example.com,intruso@evil.example"]])
    r = probe("mime", write_spec(tmp_path, bad))
    assert r.returncode == 1
    assert "endereco de e-mail invalido" in r.stderr.decode()
