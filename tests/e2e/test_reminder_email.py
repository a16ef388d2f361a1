"""The reminder e-mail as a mail reader sees it, through the maker's plain relay and through
the authenticated submission of email.env."""
import re
import subprocess
from datetime import date, timedelta

from mailservers import env_for, mail_certs, smtp_server  # noqa: F401
from reminders import run_probe, write_ajustes

HOJE = date(2025, 3, 13)
PIX = "00020126580014br.gov.bcb.pix0136a1b2c3d4-e5f6-7890-abcd-ef1234567890520400005303986"
RELAY_SENDER = "lembretes@relay.example.com"
ASSINATURA = "Equipe Loja da Ana - (11) 4002-8922"

PIX_CAND = {"emp": 1, "bid": 1520, "doc": "NF 00123/1", "nome": "  ANA & FILHOS ltda ",
            "doc_cli": "12345678000190", "valor": 1234.5,
            "venc": (HOJE + timedelta(days=1)).isoformat(), "pix": f"  {PIX} ", "linha": ""}
LINHA_CAND = {"emp": 1, "bid": 1520, "doc": "", "nome": "JOSÉ D'ÁVILA", "valor": "99.9",
              "venc": (HOJE - timedelta(days=7)).isoformat(), "pix": "",
              "linha": "34191.09008 61207.727308 71444.640008 5 99990000009990"}

PLAIN_PIX = (
    "Ola, Ana & Filhos Ltda!\n\nLembrete: seu boleto NF 00123/1 vence amanha.\n"
    "Vencimento: 14/03/2025\nValor: R$ 1.234,50\n"
    f"\nPIX copia e cola:\n{PIX}\n"
    "\nCaso ja tenha efetuado o pagamento, favor desconsiderar este email.\n"
    "\nVelmora\n\nPara nao receber estes emails, responda com SAIR.")
HTML_PIX = (
    '<div style="font-family:Arial,Helvetica,sans-serif;font-size:15px;color:#222;'
    'max-width:560px;margin:auto"><p>Ola, <b>Ana &amp; Filhos Ltda</b>!</p>'
    "<p>Lembrete: seu boleto <b>NF 00123/1</b> <b>vence amanha</b>.</p>"
    '<table style="border-collapse:collapse;margin:12px 0">'
    '<tr><td style="padding:3px 10px 3px 0;color:#666">Vencimento</td>'
    '<td style="padding:3px 0"><b>14/03/2025</b></td></tr>'
    '<tr><td style="padding:3px 10px 3px 0;color:#666">Valor</td>'
    '<td style="padding:3px 0"><b style="color:#0a5a28">R$ 1.234,50</b></td></tr></table>'
    '<p style="color:#666;margin:10px 0 4px">PIX copia e cola:</p>'
    '<p style="font-family:monospace;font-size:12px;word-break:break-all;background:#f5f5f5;'
    f'padding:10px;border-radius:6px;margin:0">{PIX}</p>'
    '<p style="font-size:13px;color:#888;margin:14px 0 0">Caso ja tenha efetuado o pagamento, '
    'favor desconsiderar este email.</p>'
    '<hr style="border:none;border-top:1px solid #e2e2e2;margin:16px 0">'
    '<p style="font-size:12px;color:#aaa">Velmora<br>Para nao receber, responda SAIR.</p></div>')
DIGITOS = "34191090086120772730871444640008599990000009990"
PLAIN_LINHA = (
    "Ola, José D'Ávila!\n\nLembrete: seu boleto esta vencido ha 7 dias.\n"
    "Vencimento: 06/03/2025\nValor: R$ 99,90\n"
    f"\nLinha digitavel:\n{DIGITOS}\n"
    "\nCaso ja tenha efetuado o pagamento, favor desconsiderar este email.\n"
    f"\n{ASSINATURA}\n\nPara nao receber estes emails, responda com SAIR.")
HTML_LINHA_BLOCO = ('<p style="color:#666;margin:10px 0 4px">Linha digitavel:</p>'
                    f'<p style="font-family:monospace;font-size:13px;margin:0">{DIGITOS}</p>'
                    '<p style="font-size:13px;color:#888;margin:14px 0 0">')


def parts(msg):
    assert msg.get_content_type() == "multipart/mixed"
    alt, pdf = msg.get_payload()
    assert alt.get_content_type() == "multipart/alternative"
    plain, html = alt.get_payload()
    assert plain.get_content_type() == "text/plain" and plain.get_content_charset() == "utf-8"
    assert html.get_content_type() == "text/html"
    # Text parts travel with CRLF line ends, as MIME requires.
    return (plain.get_content().replace("\r\n", "\n"), html.get_content().replace("\r\n", "\n"),
            pdf)


def qr_of(pdf_bytes, tmp_path):
    (tmp_path / "got.pdf").write_bytes(pdf_bytes)
    subprocess.run(["pdftoppm", "-png", "-r", "150", str(tmp_path / "got.pdf"),
                    str(tmp_path / "pg")], check=True)
    return subprocess.run(["zbarimg", "-q", "--raw", str(tmp_path / "pg-1.png")],
                          capture_output=True, text=True).stdout


def test_relay_mode_sends_plain_smtp_from_the_default_sender(programdata, tmp_path,
                                                             smtp_server):
    relay = smtp_server(plain=True)
    write_ajustes(programdata, RELAY_REMETENTE=RELAY_SENDER, MAIL_DOMINIO="mail.example.com")
    cliente = {"nome": "Loja", "lembretes": {"email": {"host": "127.0.0.1",
                                                       "porta": str(relay.port)}}}
    r = run_probe("email", programdata, {"candidato": PIX_CAND, "cliente": cliente,
                                         "hoje": HOJE.isoformat(), "para": "ana@example.com",
                                         "sem_cliente": True})
    assert r["ok"], r
    [got] = relay.messages()
    assert got["mail_from"] == RELAY_SENDER and got["rcpt_tos"] == ["ana@example.com"]
    assert got["tls"] is False and got["mechanism"] is None
    m = got["msg"]
    assert list(m.keys())[:6] == ["From", "To", "Subject", "Date", "Message-ID",
                                  "List-Unsubscribe"]
    assert "Reply-To" not in m
    assert m["From"] == f"Velmora <{RELAY_SENDER}>"
    assert m["To"] == "ana@example.com"
    assert m["Subject"] == "Lembrete: boleto NF 00123/1 - vence amanha"
    assert re.fullmatch(r"<[^@<>]+@relay\.example\.com>", m["Message-ID"]), m["Message-ID"]
    assert m["List-Unsubscribe"] == f"<mailto:{RELAY_SENDER}?subject=SAIR>"
    assert m["Date"].datetime is not None
    plain, html, pdf = parts(m)
    assert plain == PLAIN_PIX
    assert html == HTML_PIX
    assert pdf.get_content_type() == "application/pdf"
    assert pdf.get_filename() == "boleto_001231.pdf"
    assert pdf.get_content().startswith(b"%PDF")
    assert qr_of(pdf.get_content(), tmp_path) == PIX + "\n"
    assert not list(programdata.glob("*.pdf")) and not list(programdata.glob("*.png"))


def test_submission_mode_uses_email_env_and_a_pinned_sender(programdata, tmp_path, smtp_server,
                                                            mail_certs):
    srv = smtp_server(certs=mail_certs, user="relay-user", password="S3nh@-secreta")
    (programdata / "email.env").write_text("\n".join(env_for(srv)) + "\n")
    write_ajustes(programdata, CA_BUNDLE=str(mail_certs / "ca.pem"))
    cliente = {"nome": "Loja", "lembretes": {
        "assinatura": ASSINATURA,
        "email": {"modo": "brevo", "remetente_email": "contato@lojadaana.com.br",
                  "remetente_nome": "Loja da Ana"}}}
    r = run_probe("email", programdata, {"candidato": LINHA_CAND, "cliente": cliente,
                                         "hoje": HOJE.isoformat(), "para": "jose@example.com"})
    assert r["ok"], r
    [got] = srv.messages()
    assert got["tls"] is True and got["login"] == "relay-user"
    assert got["mail_from"] == "contato@lojadaana.com.br"
    m = got["msg"]
    assert list(m.keys())[:7] == ["From", "To", "Reply-To", "Subject", "Date", "Message-ID",
                                  "List-Unsubscribe"]
    assert m["From"] == "Loja da Ana <contato@lojadaana.com.br>"
    assert m["Reply-To"] == m["From"]
    assert m["Subject"] == "Lembrete: seu boleto esta vencido ha 7 dias"
    assert m["Message-ID"].endswith("@lojadaana.com.br>")
    assert m["List-Unsubscribe"] == "<mailto:contato@lojadaana.com.br?subject=SAIR>"
    plain, html, pdf = parts(m)
    assert plain == PLAIN_LINHA
    assert HTML_LINHA_BLOCO in html
    assert "<p>Lembrete: seu boleto <b>esta vencido ha 7 dias</b>.</p>" in html
    assert html.endswith(f'<p style="font-size:12px;color:#aaa">{ASSINATURA}<br>Para nao '
                         "receber, responda SAIR.</p></div>")
    assert "PIX" not in html
    assert pdf.get_filename() == "boleto_1520.pdf"
    assert qr_of(pdf.get_content(), tmp_path) == ""  # no PIX, no QR
    # ... but the digitable line to pay with.
    sheet = subprocess.run(["pdftotext", "-layout", str(tmp_path / "got.pdf"), "-"],
                           check=True, capture_output=True, text=True).stdout
    assert "Linha digitavel:\n" + LINHA_CAND["linha"] + "\n" in re.sub(r" *\n *", "\n", sheet)


def test_erp_text_cannot_add_headers_or_recipients(programdata, smtp_server):
    relay = smtp_server(plain=True)
    write_ajustes(programdata, RELAY_REMETENTE=RELAY_SENDER)
    cliente = {"lembretes": {"email": {"host": "127.0.0.1", "porta": relay.port}}}
    cand = dict(PIX_CAND, doc="12\r\nBcc: intruso@evil.example\r\nX-Evil: 1")
    r = run_probe("email", programdata, {"candidato": cand, "cliente": cliente,
                                         "hoje": HOJE.isoformat(), "para": "ana@example.com",
                                         "sem_cliente": True})
    assert r["ok"], r
    [got] = relay.messages()
    assert got["rcpt_tos"] == ["ana@example.com"]
    assert "Bcc" not in got["msg"] and "X-Evil" not in got["msg"]
    assert got["msg"]["Subject"].startswith("Lembrete: boleto 12 Bcc: intruso@evil.example")
    for para in ("ana@example.com\r\nBcc: intruso@evil.example", "ana@example.com, b@evil.example"):
        r = run_probe("email", programdata, {"candidato": PIX_CAND, "cliente": cliente,
                                             "hoje": HOJE.isoformat(), "para": para,
                                             "sem_cliente": True})
        assert not r["ok"] and "invalido" in r["info"], r
    assert len(relay.messages()) == 1


def test_a_relay_that_is_not_there_fails_the_message(programdata):
    write_ajustes(programdata)
    cliente = {"lembretes": {"email": {"host": "127.0.0.1", "porta": "1"}}}
    r = run_probe("email", programdata, {"candidato": PIX_CAND, "cliente": cliente,
                                         "hoje": HOJE.isoformat(), "para": "ana@example.com",
                                         "sem_cliente": True})
    assert not r["ok"] and r["info"].startswith("relay 127.0.0.1:1: "), r
