"""SMTP submission against a real local relay (aiosmtpd) with STARTTLS and login."""
import base64
import json
import socket
import threading
import time

import pytest

from mailservers import (env_for, mail_certs, make_certs, probe, smtp_server,  # noqa: F401
                         smtp_send, write_settings, write_spec)

SENDER = "cobranca@velmora.com.br"
PASSWORD = "S3nh@-secreta"


def spec(**over):
    s = {"from": ["Velmora", SENDER], "to": [["Ana", "ana@example.com"]],
         "subject": "Velmora - sua cobranca (PIX) com vencimento em 07/03/2025",
         "texto": "Ola, Ana!\n", "html": "<p>Ola, Ana!</p>", "dominio_id": "velmora.com.br"}
    s.update(over)
    return s


def fqdn():
    name = socket.gethostname()
    try:
        canon = socket.getaddrinfo(name, None, flags=socket.AI_CANONNAME)[0][3]
    except OSError:
        canon = ""
    return canon if "." in canon else name


def test_message_arrives_with_its_envelope_and_without_bcc(tmp_path, smtp_server, mail_certs):
    srv = smtp_server(certs=mail_certs, user="relay-user", password=PASSWORD)
    write_settings(tmp_path, env_for(srv), ca_bundle=mail_certs / "ca.pem")
    r = smtp_send(tmp_path, spec(cc=[["Carlos", "carlos@example.com"]],
                                 bcc=[["Oculto", "oculto@example.com"]]))
    assert r["ok"], r
    assert "queued as 001" in r["info"]
    [got] = srv.messages()
    assert got["mail_from"] == SENDER
    assert got["rcpt_tos"] == ["ana@example.com", "carlos@example.com", "oculto@example.com"]
    assert got["tls"] is True
    assert got["login"] == "relay-user"
    assert got["ehlo"] == fqdn()
    assert b"oculto" not in got["raw"].lower()
    assert got["msg"]["Bcc"] is None
    assert got["msg"]["To"] == "Ana <ana@example.com>"
    assert got["msg"]["Cc"] == "Carlos <carlos@example.com>"
    assert got["raw"].count(b"\r\n") == got["raw"].count(b"\n")


@pytest.mark.parametrize("offered, used", [
    ("CRAM-MD5,PLAIN,LOGIN", "CRAM-MD5"),
    ("PLAIN,LOGIN", "PLAIN"),
    ("LOGIN", "LOGIN"),
])
def test_login_takes_the_first_offered_of_cram_md5_plain_login(tmp_path, smtp_server,
                                                                 mail_certs, offered, used):
    srv = smtp_server(certs=mail_certs, user="relay-user", password=PASSWORD, mechs=offered)
    write_settings(tmp_path, env_for(srv), ca_bundle=mail_certs / "ca.pem")
    assert smtp_send(tmp_path, spec())["ok"]
    [got] = srv.messages()
    assert got["mechanism"] == used


def test_refused_login_is_a_failure_with_the_reply_and_no_password(tmp_path, smtp_server,
                                                                     mail_certs):
    srv = smtp_server(certs=mail_certs, user="relay-user", password=PASSWORD, mechs="PLAIN")
    write_settings(tmp_path, env_for(srv, password="errada-123"), ca_bundle=mail_certs / "ca.pem")
    r = smtp_send(tmp_path, spec())
    assert not r["ok"]
    assert "535 5.7.8 Authentication credentials invalid" in r["info"]
    assert "errada-123" not in r["info"]
    assert srv.messages() == []


@pytest.mark.parametrize("mech", ["PLAIN", "LOGIN"])
def test_a_relay_quoting_the_login_never_shows_the_password(tmp_path, smtp_server, mail_certs,
                                                            mech):
    srv = smtp_server(certs=mail_certs, user="relay-user", password=PASSWORD, mechs=mech,
                      echo_auth=True)
    write_settings(tmp_path, env_for(srv, password="errada-123"), ca_bundle=mail_certs / "ca.pem")
    r = smtp_send(tmp_path, spec())
    assert not r["ok"]
    assert f"535 5.7.8 Authentication credentials invalid: {mech} *** (***)" in r["info"], r
    sent = b"\0relay-user\0errada-123" if mech == "PLAIN" else b"errada-123"
    for s in ("errada-123", base64.b64encode(sent).decode()):
        assert s not in r["info"]


def test_refused_recipient_is_a_failure_with_the_reply(tmp_path, smtp_server, mail_certs):
    srv = smtp_server(certs=mail_certs, user="relay-user", password=PASSWORD,
                      refuse_rcpt=["ana@example.com"])
    write_settings(tmp_path, env_for(srv), ca_bundle=mail_certs / "ca.pem")
    r = smtp_send(tmp_path, spec())
    assert not r["ok"]
    assert "550 5.1.1 <ana@example.com>: Recipient address rejected" in r["info"]
    assert PASSWORD not in r["info"]
    assert srv.messages() == []


def test_relay_dropping_the_connection_at_quit_is_a_success(tmp_path, smtp_server, mail_certs):
    srv = smtp_server(certs=mail_certs, user="relay-user", password=PASSWORD, drop_at_quit=True)
    write_settings(tmp_path, env_for(srv), ca_bundle=mail_certs / "ca.pem")
    r = smtp_send(tmp_path, spec())
    assert r["ok"], r
    assert len(srv.messages()) == 1


def test_relay_closing_the_connection_mid_message_is_named_as_such(tmp_path, smtp_server,
                                                                   mail_certs):
    srv = smtp_server(certs=mail_certs, user="relay-user", password=PASSWORD, drop_in_data=True)
    write_settings(tmp_path, env_for(srv), ca_bundle=mail_certs / "ca.pem")
    r = smtp_send(tmp_path, spec())
    assert not r["ok"]
    assert r["info"] == "o servidor SMTP fechou a conexao no meio da mensagem", r
    assert srv.messages() == []


@pytest.mark.parametrize("smtputf8", [True, False])
def test_an_address_outside_ascii_goes_only_under_smtputf8(tmp_path, smtp_server, mail_certs,
                                                           smtputf8):
    srv = smtp_server(certs=mail_certs, user="relay-user", password=PASSWORD, smtputf8=smtputf8)
    write_settings(tmp_path, env_for(srv), ca_bundle=mail_certs / "ca.pem")
    r = smtp_send(tmp_path, spec(to=[["João", "joão@exemplo.com.br"]]))
    if smtputf8:
        assert r["ok"], r
        [got] = srv.messages()
        assert got["rcpt_tos"] == ["joão@exemplo.com.br"]
        assert "SMTPUTF8" in got["mail_options"]
    else:
        # Refused before any address is sent, naming the address and the reason.
        assert r == {"ok": False, "info": "endereco com acento ou caractere fora do ASCII "
                     "recusado: joão@exemplo.com.br (o servidor SMTP nao oferece SMTPUTF8)"}
        assert srv.messages() == []
        assert "strict ASCII" not in srv.log.read_text()


def test_certificate_is_verified(tmp_path, smtp_server, mail_certs, tmp_path_factory):
    srv = smtp_server(certs=mail_certs, user="relay-user", password=PASSWORD)
    # Not trusted: no CA_BUNDLE.
    write_settings(tmp_path / "a", env_for(srv))
    r = smtp_send(tmp_path / "a", spec())
    assert not r["ok"]
    assert "SSL certificate problem" in r["info"]
    # Trusted CA, but the certificate names another host.
    other = make_certs(tmp_path_factory.mktemp("othercerts"), names=("DNS:relay.example.org",))
    srv2 = smtp_server(certs=other, user="relay-user", password=PASSWORD)
    write_settings(tmp_path / "b", env_for(srv2), ca_bundle=other / "ca.pem")
    r = smtp_send(tmp_path / "b", spec())
    assert not r["ok"]
    assert "no alternative certificate subject name matches target host name '127.0.0.1'" \
        in r["info"]
    # The name it holds, through localhost: accepted.
    write_settings(tmp_path / "c", env_for(srv, host="localhost"), ca_bundle=mail_certs / "ca.pem")
    assert smtp_send(tmp_path / "c", spec())["ok"]
    assert len(srv.messages()) == 1 and srv2.messages() == []


@pytest.mark.parametrize("value", ["0", "false", "False", ""])
def test_starttls_switched_off_talks_plain(tmp_path, smtp_server, value):
    srv = smtp_server(user="relay-user", password=PASSWORD)
    write_settings(tmp_path, env_for(srv, starttls=value))
    assert smtp_send(tmp_path, spec())["ok"]
    [got] = srv.messages()
    assert got["tls"] is False and got["login"] == "relay-user"


@pytest.mark.parametrize("value", [None, "no", "FALSE"])
def test_starttls_required_against_a_relay_without_it_fails(tmp_path, smtp_server, value):
    srv = smtp_server(user="relay-user", password=PASSWORD)
    write_settings(tmp_path, env_for(srv, starttls=value))
    r = smtp_send(tmp_path, spec())
    assert not r["ok"]
    assert "STARTTLS" in r["info"]
    assert srv.messages() == []


def test_connection_refused_is_a_failure(tmp_path):
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    write_settings(tmp_path, ["SMTP_HOST=127.0.0.1", f"SMTP_PORT={port}", "SMTP_USER=u",
                              f"SMTP_PASS={PASSWORD}", f"SMTP_FROM={SENDER}"])
    r = smtp_send(tmp_path, spec())
    assert not r["ok"]
    assert "connect" in r["info"].lower()
    assert PASSWORD not in r["info"]


class SlowRelay:
    """A plain relay that waits `delays[step]` seconds before its reply to that step
    (greeting, ehlo, auth, mail, rcpt, data, body); None: never replies."""

    def __init__(self, delays):
        self.delays = delays
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(1)
        self.port = self.sock.getsockname()[1]
        threading.Thread(target=self._serve, daemon=True).start()

    def _reply(self, conn, step, text):
        delay = self.delays.get(step, 0)
        if delay is None:
            time.sleep(3600)
        time.sleep(delay)
        conn.sendall(text.encode() + b"\r\n")

    def _serve(self):
        conn, _ = self.sock.accept()
        f = conn.makefile("rb")
        self._reply(conn, "greeting", "220 lento ESMTP")
        for raw in f:
            line = raw.decode().strip()
            cmd = line.split(" ")[0].upper()
            if cmd == "EHLO":
                self._reply(conn, "ehlo", "250-lento\r\n250 AUTH PLAIN")
            elif cmd == "AUTH":
                if len(line.split(" ")) < 3:
                    conn.sendall(b"334 \r\n")
                    f.readline()
                self._reply(conn, "auth", "235 ok")
            elif cmd == "MAIL":
                self._reply(conn, "mail", "250 ok")
            elif cmd == "RCPT":
                self._reply(conn, "rcpt", "250 ok")
            elif cmd == "DATA":
                self._reply(conn, "data", "354 go")
                for body in f:
                    if body == b".\r\n":
                        break
                self._reply(conn, "body", "250 queued")
            elif cmd == "QUIT":
                conn.sendall(b"221 bye\r\n")
                break
        conn.close()


# The probe waits 2 s per step in place of 60: the same rule, measured in seconds.
@pytest.mark.parametrize("delays, ok", [
    # Each step of the start-up within its own wait, the whole start-up beyond one.
    ({"greeting": 1.2, "ehlo": 1.2, "auth": 1.2}, True),
    ({"greeting": 1.2, "mail": 1.2, "rcpt": 1.2, "data": 1.2, "body": 1.2}, True),
    ({"greeting": None}, False),
    ({"ehlo": None}, False),
    ({"mail": None}, False),
    ({"body": None}, False),
])
def test_each_exchange_has_its_own_wait(tmp_path, delays, ok):
    relay = SlowRelay(delays)
    write_settings(tmp_path, ["SMTP_HOST=127.0.0.1", f"SMTP_PORT={relay.port}", "SMTP_USER=u",
                              f"SMTP_PASS={PASSWORD}", f"SMTP_FROM={SENDER}", "SMTP_STARTTLS=0"])
    start = time.monotonic()
    r = probe("smtp", tmp_path, write_spec(tmp_path, spec()), 2)
    took = time.monotonic() - start
    assert r.returncode == 0, r.stderr.decode(errors="replace")
    got = json.loads(r.stdout)
    assert got["ok"] is ok, got
    if not ok:
        assert took < 8, took
        assert PASSWORD not in got["info"]
