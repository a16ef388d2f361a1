"""The WhatsApp gateway transport through a real sshd and the remote curl to 127.0.0.1:7079."""
import json

from sshgw import _free_port, ssh_gateway, sshd, wa_gateway, wa_send, write_ajustes  # noqa: F401

TO = "5521987654321@c.us"
MESSAGE = ("Olá, João Ação!\n\nSegue sua cobrança *NF-12*\nVencimento: 07/03/2025\n"
           "Valor: R$ 1.234,50\n\n*PIX copia e cola:*\n0002012636\"x\"\\y\n\n"
           "_Caso já tenha efetuado o pagamento, favor desconsiderar esta mensagem._")
REMOTE = "curl -s -X POST 127.0.0.1:7079/send-message -H 'Content-Type: application/json' -d @-"


def test_accented_multiline_message_arrives_intact(tmp_path, ssh_gateway, wa_gateway):
    gw = wa_gateway()
    write_ajustes(tmp_path, ssh_gateway.port)
    r = wa_send(tmp_path, TO, MESSAGE, env=ssh_gateway.env())
    assert r["ok"], r
    assert r["info"] == '{"success":true,"to":"5521987654321@c.us","id":"msg1"}'
    assert r["pausas"] == []
    [body] = gw.requests()
    assert json.loads(body) == {"to": TO, "message": MESSAGE}
    assert list(json.loads(body)) == ["to", "message"]
    assert body.startswith(b'{"to": "5521987654321@c.us", "message": "Ol\xc3\xa1, Jo\xc3\xa3o')
    assert b"\\n" in body and b"\n" not in body
    assert gw.content_types() == ["application/json"]
    assert ssh_gateway.calls() == [["-p", str(ssh_gateway.port), "-o", "BatchMode=yes",
                                    "-o", "ConnectTimeout=20", "root@127.0.0.1", REMOTE]]


def test_success_on_the_second_try_says_so(tmp_path, ssh_gateway, wa_gateway):
    gw = wa_gateway("--fail-first", "1")
    write_ajustes(tmp_path, ssh_gateway.port)
    r = wa_send(tmp_path, TO, "oi", env=ssh_gateway.env())
    assert r["ok"], r
    assert r["info"] == '{"success":true,"to":"5521987654321@c.us","id":"msg2"} (apos 2 tentativa(s))'
    assert r["pausas"] == [10]
    assert len(gw.requests()) == 2


def test_a_gateway_that_never_answers_the_marker_fails_after_the_tries(tmp_path, ssh_gateway,
                                                                       wa_gateway):
    gw = wa_gateway("--answer", '{"success": true}')
    write_ajustes(tmp_path, ssh_gateway.port)
    r = wa_send(tmp_path, TO, "oi", env=ssh_gateway.env())
    assert not r["ok"]
    assert r["info"] == '{"success": true}'
    assert r["pausas"] == [10, 25]
    assert len(gw.requests()) == 3
    assert len(ssh_gateway.calls()) == 3


def test_tries_and_pauses_follow_the_arguments(tmp_path, ssh_gateway, wa_gateway):
    gw = wa_gateway("--fail-first", "9")
    write_ajustes(tmp_path, ssh_gateway.port)
    one = wa_send(tmp_path, TO, "oi", 1, env=ssh_gateway.env())
    assert not one["ok"] and one["pausas"] == []
    assert json.loads(one["info"]) == {"success": False, "error": "falha 1"}
    none = wa_send(tmp_path, TO, "oi", 0, env=ssh_gateway.env())
    assert none["pausas"] == [] and len(gw.requests()) == 2
    four = wa_send(tmp_path, TO, "oi", 4, "3", env=ssh_gateway.env())
    assert four["pausas"] == [3, 3, 3]
    assert json.loads(four["info"]) == {"success": False, "error": "falha 6"}


def test_gateway_down_fails_with_empty_text(tmp_path, ssh_gateway):
    write_ajustes(tmp_path, ssh_gateway.port)
    r = wa_send(tmp_path, TO, "oi", 1, env=ssh_gateway.env())
    assert r == {"ok": False, "info": "", "pausas": []}


def test_an_unreachable_host_fails_with_the_ssh_error(tmp_path, ssh_gateway, wa_gateway):
    gw = wa_gateway()
    port = _free_port()
    write_ajustes(tmp_path, port)
    r = wa_send(tmp_path, TO, "oi", env=ssh_gateway.env())
    assert not r["ok"]
    assert r["info"].strip() == f"ssh: connect to host 127.0.0.1 port {port}: Connection refused"
    assert r["pausas"] == [10, 25]
    assert len(ssh_gateway.calls()) == 3 and gw.requests() == []


def test_an_untrusted_host_key_is_refused_without_prompting(tmp_path, ssh_gateway, wa_gateway):
    gw = wa_gateway()
    write_ajustes(tmp_path, ssh_gateway.port)
    config = ssh_gateway.client_config("known_hosts_empty")
    r = wa_send(tmp_path, TO, "oi", 1, env=ssh_gateway.env(config=config))
    assert not r["ok"]
    assert "Host key verification failed." in r["info"]
    assert gw.requests() == []


def test_no_ssh_client_is_an_exception_text(tmp_path, ssh_gateway):
    empty = tmp_path / "empty-bin"
    empty.mkdir()
    write_ajustes(tmp_path, ssh_gateway.port)
    r = wa_send(tmp_path, TO, "oi", env=ssh_gateway.env(path=str(empty)))
    assert r == {"ok": False, "info": "excecao: ErroInicio(\"ssh: No such file or directory\")",
                 "pausas": [10, 25]}
