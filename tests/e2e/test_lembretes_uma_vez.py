"""Each reminder goes out at most once per client, boleto, stage and channel: the send is
recorded the moment the peer accepts it, a mark that cannot be written stops the run, a run
killed anywhere is followed by a run that neither repeats nor silently drops a message, and
two ERP databases that number their boletos alike keep their records apart."""
import json
import random
import re
import signal
import subprocess
import sys
import time
from datetime import datetime, timedelta

import avisos
import erp
from avisos import emitido, lancar, limpar, marcar, pendentes, pessoa, registros, rodar, terminar
import pytest

from mailservers import env_for, make_certs, smtp_server, write_settings  # noqa: F401
from sshgw import ssh_gateway, sshd, wa_gateway  # noqa: F401
from standins import HttpStandIn, provider  # noqa: F401

SEXTA = datetime(2027, 3, 5, 10, 0)  # a Friday
HOJE = SEXTA.date()
STORE = "lembretes_cobranca.sqlite"
PYTHON = "/usr/bin/python3"
TALVEZ = re.compile(r"^\s*(?:\[(\w+)\] )?BOL=(\d+) .* : pode ter sido enviado \(execucao "
                    r"interrompida em [0-9T:.-]+\); contado como enviado$")
SEM_REGISTRO = re.compile(r"ENVIADO, mas nao consegui registrar o envio \(.*database is locked.*\); "
                          r"parando os envios$")


def dia(n):
    return HOJE + timedelta(days=n)


def lembretes(relay, **over):
    cfg = {"ativo": True, "desde": "2020-01-01", "canais": ["email"],
           "email": {"modo": "vm_email", "host": "127.0.0.1", "porta": relay.port}}
    cfg.update(over)
    return cfg


def cliente(nome, db, cfg):
    return {"nome": nome, "host": "127.0.0.1", "database": db, "user": erp.USER,
            "password": erp.PASSWORD, "lembretes": cfg}


def run(*args, tmp, env=None):
    return rodar("tervane-lembretes", *args, quando=SEXTA, tmp=tmp, env=env)


def esperar(cond, timeout=20):
    fim = time.monotonic() + timeout
    while time.monotonic() < fim:
        v = cond()
        if v:
            return v
        time.sleep(0.02)
    raise AssertionError("timed out")


def test_two_clients_numbering_alike_both_get_their_reminders(erp_db, programdata, smtp_server,
                                                               tmp_path):
    relay = smtp_server()
    outra = erp.create_erp("segunda_base")
    try:
        for db in (erp_db, outra):
            limpar(db)
            for i in range(1, 5):
                emitido(db, i, dia(3))
        # A row of a store written before the client was recorded: it counts for both.
        marcar(programdata, STORE, [(1, 1, -3, "email")], "2027-03-04T10:00:00")
        cfg = lembretes(relay)
        (programdata / "clientes.json").write_text(json.dumps(
            [cliente("Loja Centro", erp_db, cfg), cliente("Loja Norte", outra, cfg)]))
        r = run(tmp=tmp_path)
        assert r.returncode == 0, r
        assert "[lembretes][Loja Centro] hoje 2027-03-05 | candidatos abertos: 4 | A ENVIAR: 3" \
            in r.stdout
        assert "[lembretes][Loja Norte] hoje 2027-03-05 | candidatos abertos: 4 | A ENVIAR: 3" \
            in r.stdout
        assert len(relay.messages()) == 6
        rows = registros(programdata, STORE, "cliente")
        assert sorted((bid, c != "") for _, bid, _, _, _, c in rows) == \
            [(1, False)] + [(b, True) for b in (2, 2, 3, 3, 4, 4)]
        assert len({c for *_, c in rows if c}) == 2
        again = run(tmp=tmp_path)
        assert again.stdout.count("A ENVIAR: 0") == 2, again
        assert len(relay.messages()) == 6
    finally:
        erp.drop_erp(outra)


def test_the_send_is_recorded_when_the_relay_accepts_not_after_quit(erp_db, programdata,
                                                                    smtp_server, tmp_path):
    relay = smtp_server(quit_delay=8)
    limpar(erp_db)
    emitido(erp_db, 1, dia(3))
    avisos.clientes(programdata, erp_db, lembretes=lembretes(relay))
    p = lancar("tervane-lembretes", quando=SEXTA, tmp=tmp_path)
    esperar(lambda: list(relay.out.glob("*.json")), timeout=30)
    aceito = time.monotonic()
    esperar(lambda: registros(programdata, STORE))
    marcado = time.monotonic() - aceito
    print(f"relay's 250 to the record: {marcado * 1000:.0f} ms")
    assert marcado < 3
    assert p.poll() is None  # still waiting for the answer to QUIT
    r = terminar(p)
    assert r.returncode == 0, r
    assert "   [email] BOL=1 D-3 -> pagador1@example.com : OK" in r.lines


LOCKER = """
import sqlite3, sys, time
c = sqlite3.connect(sys.argv[1], isolation_level=None)
c.execute("BEGIN")
c.execute("SELECT COUNT(*) FROM enviados").fetchall()
print("locked", flush=True)
time.sleep(float(sys.argv[2]))
c.execute("COMMIT")
"""


def terminar_com_store_presa(p, programdata, loja):
    """Ends run `p` with its send store held by another process once its first intent is in
    (the relay takes its time), for longer than the 5 seconds a write waits."""
    esperar(lambda: pendentes(programdata, loja), timeout=30)
    locker = subprocess.Popen([PYTHON, "-c", LOCKER, str(programdata / loja), "8"],
                              stdout=subprocess.PIPE, text=True)
    assert locker.stdout.readline().strip() == "locked"
    r = terminar(p)
    locker.wait(timeout=30)
    return r


def test_a_mark_that_fails_stops_the_run_and_the_next_run_does_not_repeat(
        erp_db, programdata, smtp_server, tmp_path):
    relay = smtp_server(data_delay=1.5)
    limpar(erp_db)
    for i in (1, 2):
        emitido(erp_db, i, dia(3))
    avisos.clientes(programdata, erp_db, lembretes=lembretes(relay))
    p = lancar("tervane-lembretes", quando=SEXTA, tmp=tmp_path)
    r = terminar_com_store_presa(p, programdata, STORE)
    assert r.returncode != 0, r
    linhas = [ln for ln in r.lines if "BOL=" in ln]
    assert len(linhas) == 1 and SEM_REGISTRO.search(linhas[0]), r
    assert linhas[0].startswith("   [email] BOL=1 D-3 -> pagador1@example.com : ENVIADO")
    assert not any(ln.endswith(": OK") for ln in r.lines)
    assert len(relay.messages()) == 1  # stopped at once: BOL 2 was not sent
    depois = run(tmp=tmp_path)
    assert depois.returncode == 0, depois
    assert [m.group(2) for m in map(TALVEZ.match, depois.lines) if m] == ["1"], depois
    assert "   [email] BOL=2 D-3 -> pagador2@example.com : OK" in depois.lines
    assert sorted(m["rcpt_tos"][0] for m in relay.messages()) == [
        "pagador1@example.com", "pagador2@example.com"]
    assert pendentes(programdata, STORE) == []


def test_a_notifier_mark_that_fails_stops_the_run_and_is_not_repeated(erp_db, programdata,
                                                                       smtp_server, tmp_path):
    relay = smtp_server(user="relay-user", password="S3nh@-secreta", data_delay=1.5)
    write_settings(programdata, env_for(relay, starttls="0"))
    limpar(erp_db)
    for i in (1, 2):
        emitido(erp_db, i, dia(i))
    avisos.clientes(programdata, erp_db)
    loja = "email_cobranca.sqlite"
    p = lancar("email-notificador", quando=SEXTA, tmp=tmp_path)
    r = terminar_com_store_presa(p, programdata, loja)
    assert r.returncode != 0, r
    [linha] = [ln for ln in r.lines if "BOL=" in ln]
    assert linha.startswith("[1/2] BOL=1 -> pagador1@example.com : ENVIADO") and \
        SEM_REGISTRO.search(linha), r
    assert len(relay.messages()) == 1
    depois = rodar("email-notificador", quando=SEXTA, tmp=tmp_path)
    assert depois.returncode == 0, depois
    assert depois.lines[0].startswith("BOL=1 -> pagador1@example.com : pode ter sido enviado")
    assert "[1/1] BOL=2 -> pagador2@example.com : OK" in depois.lines
    assert sorted(m["rcpt_tos"][0] for m in relay.messages()) == [
        "pagador1@example.com", "pagador2@example.com"]

# The kill test: real runs killed (SIGKILL) at points drawn from a fixed seed while the
# stand-ins hold each answer a moment, then runs to the end. What the stand-ins received is
# counted: nothing twice, and nothing missing but what a run said may have gone out.
SEMENTE = 18
TOKEN = "EAAG-token-de-teste-0123456789"
PHONE_ID = "109876543210"


def talvez(saidas):
    """Destinations (digits for WhatsApp) that some run counted as "may have been sent"."""
    out = set()
    for texto in saidas:
        for ln in texto.splitlines():
            m = re.search(r"-> (\S+) : pode ter sido enviado \(execucao interrompida", ln)
            if m:
                out.add(m.group(1).split("@c.us")[0] if "@c.us" in m.group(1) else m.group(1))
    return out


def contar(destinos):
    vistos = {}
    for d in destinos:
        vistos[d] = vistos.get(d, 0) + 1
    return vistos


def matar_em_pontos(programa, args, n, ate, tmp, env=None):
    """n runs, each killed after a time drawn in (0, ate] seconds; their output so far."""
    rng = random.Random(f"{SEMENTE}-{programa}")
    saidas = []
    for _ in range(n):
        p = lancar(programa, *args, quando=SEXTA, tmp=tmp, env=env)
        time.sleep(rng.uniform(0.05, ate))
        p.send_signal(signal.SIGKILL)
        out, _ = p.communicate(timeout=60)
        saidas.append(out)
    return saidas


def com_contato(db, n, prefixo, ddd):
    for i in range(1, n + 1):
        pessoa(db, i, cnpj=f"{ddd}{i}", cel=f"({ddd}) 98765-43{i:02d}")
        emitido(db, i, dia(3), BOL_SACADO_CNPJ_CPF=f"{ddd}{i}",
                BOL_EMAIL=f"{prefixo}{i}@example.com")


@pytest.fixture(scope="module")
def certs_longos(tmp_path_factory):
    """Valid on the test dates, which lie ahead."""
    return make_certs(tmp_path_factory.mktemp("certs_longos"), days=1200)


@pytest.fixture
def graph(tmp_path, certs_longos):
    g = HttpStandIn("graph_api.py", tmp_path / "graph", "--token", TOKEN, "--phone-id", PHONE_ID,
                    "--template", "lembrete_boleto:pt_BR:5", "--delay", "0.15", certs=certs_longos)
    yield g
    g.stop()


def test_killed_reminder_runs_neither_repeat_nor_lose(erp_db, programdata, smtp_server, provider,
                                                      graph, certs_longos, tmp_path):
    n = 6
    relay = smtp_server(data_delay=0.15)
    prov = provider("--delay", "0.15")
    avisos.ajustes(programdata, GRAPH_HOST=graph.url, CA_BUNDLE=certs_longos / "ca.pem")
    outra = erp.create_erp("kill_norte")
    try:
        for db in (erp_db, outra):
            limpar(db)
        com_contato(erp_db, n, "centro", 21)
        com_contato(outra, n, "norte", 31)
        caps = {"cap_email_dia": 500, "cap_wa_dia": 500, "canais": ["email", "whatsapp"]}
        centro = lembretes(relay, whatsapp={"modo": "api", "api": {"url": prov.url + "/send"}},
                           **caps)
        norte = lembretes(relay, whatsapp={"modo": "waba", "waba": {
            "phone_id": PHONE_ID, "token": TOKEN, "template": "lembrete_boleto"}}, **caps)
        (programdata / "clientes.json").write_text(json.dumps(
            [cliente("Loja Centro", erp_db, centro), cliente("Loja Norte", outra, norte)]))
        saidas = matar_em_pontos("tervane-lembretes", [], 8, 2.5, tmp_path)
        # A killed run leaves its private folder: owner-only, and cleared by the next run.
        for pasta in tmp_path.glob("tervane_run_lembretes_*[!k]"):
            assert pasta.stat().st_mode & 0o777 == 0o700
        final = run(tmp=tmp_path)
        assert final.returncode == 0, final
        saidas.append(final.stdout)
        assert not list(tmp_path.glob("tervane_run_*"))
        again = run(tmp=tmp_path)
        assert again.stdout.count("A ENVIAR: 0") == 2, again.stdout
    finally:
        erp.drop_erp(outra)

    emails = contar(m["rcpt_tos"][0] for m in relay.messages())
    was = contar([json.loads(r["body"])["to"].split("@")[0] for r in prov.requests()] +
                 [json.loads(r["body"])["to"] for r in graph.requests()])
    print(f"kill test: {len(saidas) - 1} kills, e-mails {sum(emails.values())}, WhatsApp "
          f"{sum(was.values())}, counted as may have been sent: {sorted(talvez(saidas))}")
    assert [d for d, k in emails.items() if k > 1] == []
    assert [d for d, k in was.items() if k > 1] == []
    esperados = {f"{p}{i}@example.com" for p in ("centro", "norte") for i in range(1, n + 1)}
    esperados |= {f"55{ddd}98765{4300 + i}" for ddd in (21, 31) for i in range(1, n + 1)}
    faltam = esperados - set(emails) - set(was)
    assert faltam <= talvez(saidas), faltam
    assert pendentes(programdata, STORE) == []


def ate_o_fim(programa, args, tmp, env=None):
    """Runs a notifier (five notices a run at most) until its queue is empty; the outputs."""
    saidas = []
    for _ in range(6):
        r = rodar(programa, *args, quando=SEXTA, tmp=tmp, env=env)
        assert r.returncode == 0, r
        saidas.append(r.stdout)
        if r.lines[0].startswith("candidatos: 0 |"):
            return saidas
    raise AssertionError(saidas)


def test_killed_notifier_runs_neither_repeat_nor_lose(erp_db, programdata, smtp_server,
                                                      ssh_gateway, wa_gateway, tmp_path):
    n = 7
    relay = smtp_server(user="relay-user", password="S3nh@-secreta", data_delay=0.15)
    gw = wa_gateway("--delay", "0.15")
    write_settings(programdata, env_for(relay, starttls="0"))
    avisos.ajustes(programdata, GW_HOST="127.0.0.1", GW_PORT_SSH=ssh_gateway.port)
    limpar(erp_db)
    for i in range(1, n + 1):
        pessoa(erp_db, i, cnpj=f"21{i}", cel=f"(21) 98765-43{i:02d}")
        emitido(erp_db, i, dia(i % 3), BOL_SACADO_CNPJ_CPF=f"21{i}")
    avisos.clientes(programdata, erp_db)
    env = ssh_gateway.env()
    saidas = {}
    for prog in ("email-notificador", "wa-notificador"):
        saidas[prog] = matar_em_pontos(prog, ["--cap", "100"], 6, 1.5, tmp_path, env=env)
        saidas[prog] += ate_o_fim(prog, ["--cap", "100"], tmp_path, env=env)
    assert not list(tmp_path.glob("tervane_run_*"))

    emails = contar(m["rcpt_tos"][0] for m in relay.messages())
    was = contar(json.loads(b)["to"].split("@")[0] for b in gw.requests())
    print(f"notifier kill test: e-mails {sum(emails.values())}, WhatsApp {sum(was.values())}, "
          f"counted as may have been sent: "
          f"{sorted(talvez(saidas['email-notificador']) | talvez(saidas['wa-notificador']))}")
    assert [d for d, k in emails.items() if k > 1] == []
    assert [d for d, k in was.items() if k > 1] == []
    faltam = {f"pagador{i}@example.com" for i in range(1, n + 1)} - set(emails)
    assert faltam <= talvez(saidas["email-notificador"]), faltam
    faltam = {f"55219876543{i:02d}" for i in range(1, n + 1)} - set(was)
    assert faltam <= talvez(saidas["wa-notificador"]), faltam
    assert pendentes(programdata, "email_cobranca.sqlite") == []
    assert pendentes(programdata, "wa_cobranca.sqlite") == []


def test_an_answer_lost_after_the_whole_message_counts_as_sent_and_is_not_repeated(
        erp_db, programdata, smtp_server, provider, tmp_path):
    relay = smtp_server(drop_after_data=True)
    prov = provider("--drop")
    limpar(erp_db)
    pessoa(erp_db, 1, cnpj="211", cel="(21) 98765-4301")
    emitido(erp_db, 1, dia(3), BOL_SACADO_CNPJ_CPF="211")
    avisos.clientes(programdata, erp_db, lembretes=lembretes(
        relay, canais=["email", "whatsapp"],
        whatsapp={"modo": "api", "api": {"url": prov.url + "/send"}}))
    r = run(tmp=tmp_path)
    assert r.returncode == 0, r
    talvez_linha = " : sem resposta; pode ter sido enviado, contado como enviado"
    assert "   [email] BOL=1 D-3 -> pagador1@example.com" + talvez_linha in r.lines, r
    assert "   [whatsapp] BOL=1 D-3 -> 5521987654301@c.us" + talvez_linha in r.lines, r
    assert any("fechou a conexao" in ln for ln in r.lines if ln.startswith("   [!] BOL=1 email"))
    assert "RESUMO: 2 enviados" in r.stdout
    again = run(tmp=tmp_path)
    assert "A ENVIAR: 0" in again.stdout, again
    assert len(relay.messages()) == 1 and len(prov.requests()) == 1


def test_a_notifier_answer_lost_after_the_message_counts_as_sent(erp_db, programdata,
                                                                 smtp_server, tmp_path):
    relay = smtp_server(user="relay-user", password="S3nh@-secreta", drop_after_data=True)
    write_settings(programdata, env_for(relay, starttls="0"))
    limpar(erp_db)
    emitido(erp_db, 1, dia(1))
    avisos.clientes(programdata, erp_db)
    r = rodar("email-notificador", quando=SEXTA, tmp=tmp_path)
    assert r.returncode == 0, r
    assert "[1/1] BOL=1 -> pagador1@example.com : sem resposta (o servidor SMTP fechou a " \
        "conexao no meio da mensagem); pode ter sido enviado, contado como enviado" in r.lines, r
    assert r.lines[-1] == "ENVIADOS neste run: 1"
    again = rodar("email-notificador", quando=SEXTA, tmp=tmp_path)
    assert again.lines[0].startswith("candidatos: 0 |"), again
    assert len(relay.messages()) == 1
