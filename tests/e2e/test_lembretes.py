"""tervane-lembretes and tervane-agent's one-shot reminder mode, run as a person runs them,
against a real ERP, the plain relay, and the gateway stand-in behind a real sshd; the clock is
moved by faketime and the pauses are instant and recorded."""
import contextlib
import fcntl
import json
import os
import re
import signal
import time
from datetime import datetime, timedelta
from pathlib import Path

import pytest

import avisos
import erp
from avisos import emitido, lancar, limpar, pessoa, registros, rodar, terminar
from mailservers import smtp_server  # noqa: F401
from sshgw import ssh_gateway, sshd, wa_gateway  # noqa: F401
from standins import provider  # noqa: F401

SEXTA = datetime(2027, 3, 5, 10, 0)  # a Friday
# From this Tuesday only the table's -4 falls on a weekend (Saturday 20/03, due on Monday: no
# stage either), so every row counts from its printed date.
TERCA = datetime(2027, 3, 16, 10, 0)
HOJE = SEXTA.date()
STORE = "lembretes_cobranca.sqlite"
TAG = "[lembretes][Loja Centro]"
RESUMO = re.compile(r"^\[lembretes\]\[Loja Centro\] RESUMO: (\d+) enviados em \d+s "
                    r"\(email (\d+), WhatsApp (\d+)\); restam (\d+) a enviar(.*)$")


def dia(n, hoje=HOJE):
    return hoje + timedelta(days=n)


@pytest.fixture
def relay(smtp_server):
    return smtp_server()


@pytest.fixture
def gw(programdata, ssh_gateway, wa_gateway):
    g = wa_gateway()
    g.ssh = ssh_gateway
    avisos.ajustes(programdata, GW_HOST="127.0.0.1", GW_PORT_SSH=ssh_gateway.port)
    return g


def config(data, db, relay, **lembretes):
    cfg = {"ativo": True, "desde": "2020-01-01", "canais": ["email"],
           "email": {"modo": "vm_email", "host": "127.0.0.1", "porta": relay.port}}
    cfg.update(lembretes)
    return avisos.clientes(data, db, lembretes=cfg)


def run(*args, quando=SEXTA, gw=None, tmp):
    return rodar("tervane-lembretes", *args, quando=quando, tmp=tmp,
                 env=gw.ssh.env() if gw else None)


def store(data):
    return [(bid, est, canal) for _, bid, est, canal, _ in registros(data, STORE)]


def resumo(r):
    [m] = [m for m in map(RESUMO.match, r.lines) if m]
    return tuple(int(x) for x in m.groups()[:4]) + (m.group(5),)


def test_stage_table_with_the_default_cadence(erp_db, programdata, relay, tmp_path):
    limpar(erp_db)
    esperado = {-4: None, -3: -3, -2: -3, -1: -3, 0: 0, 1: 1, 6: 1, 7: 7, 14: 7, 15: 15, 25: 15,
                26: None}
    for k, dias_rel in enumerate(esperado):
        emitido(erp_db, 100 + k, dia(-dias_rel, TERCA.date()))
    config(programdata, erp_db, relay)
    r = run(tmp=tmp_path, quando=TERCA)
    assert r.returncode == 0, r
    assert r.lines[0] == (f"{TAG} hoje 2027-03-16 | candidatos abertos: 12 | A ENVIAR: 10 | "
                          "sem contato: 0 | sem forma de pagto: 0")
    assert r.lines[1] == "   email            10  (D-3=3, D+0=1, D+1=2, D+7=2, D+15=2)"
    assert store(programdata) == sorted(
        (100 + k, est, "email") for k, est in enumerate(esperado.values()) if est is not None)
    assert "   [email] BOL=101 D-3 -> pagador101@example.com : OK" in r.lines
    assert resumo(r) == (10, 10, 0, 0, "")
    assert len(r.pausas) == 9 and all(2 <= p <= 6 and p == int(p) for p in r.pausas)
    assert [m["msg"]["Subject"] for m in relay.messages()][:2] == [
        "Lembrete: boleto NF 110 - esta vencido ha 25 dias",
        "Lembrete: boleto NF 109 - esta vencido ha 15 dias"]
    # The temporary charge sheets are gone, with the run's private folder.
    assert not list(tmp_path.rglob("lembrete_*.pdf"))
    assert not list(tmp_path.glob("tervane_run_*"))
    assert (programdata / "lembretes_resumo.txt").read_text(encoding="utf-8").startswith(
        "16/03 10:0")


def test_one_reminder_per_stage_across_the_days(erp_db, programdata, relay, tmp_path):
    limpar(erp_db)
    emitido(erp_db, 1, dia(3))  # due on Monday
    config(programdata, erp_db, relay)
    enviados = []
    for n in range(4):
        r = run("--force", quando=SEXTA + timedelta(days=n), tmp=tmp_path)
        enviados.append(resumo(r)[0])
    assert enviados == [1, 0, 0, 1]
    assert store(programdata) == [(1, -3, "email"), (1, 0, "email")]


def test_backlog_run_reminds_a_long_overdue_boleto_once_per_channel(erp_db, programdata, relay, gw,
                                                                    tmp_path):
    limpar(erp_db)
    pessoa(erp_db, 1, cel="(21) 98765-4321")
    emitido(erp_db, 1, dia(-200))
    config(programdata, erp_db, relay, canais=["email", "whatsapp"])
    comum = run(gw=gw, tmp=tmp_path)
    assert "A ENVIAR: 0" in comum.lines[0] and resumo(comum)[0] == 0
    todos = run("--todos", gw=gw, tmp=tmp_path)
    assert todos.lines[1:3] == ["   email            1  (D+15=1)",
                                "   whatsapp         1  (D+15=1)"]
    assert store(programdata) == [(1, 15, "email"), (1, 15, "whatsapp")]
    assert len(gw.requests()) == 1 and len(relay.messages()) == 1
    again = run("--todos", gw=gw, tmp=tmp_path)
    assert "A ENVIAR: 0" in again.lines[0]


def test_boletos_of_no_amount_are_not_reminded_on_any_channel(erp_db, programdata, relay, gw,
                                                              tmp_path):
    limpar(erp_db)
    pessoa(erp_db, 1, cel="(21) 98765-4321")
    for bid, valor in [(1, "0.00"), (2, "-10.00"), (3, None), (4, "0.01")]:
        emitido(erp_db, bid, dia(3), BOL_VALOR_DOCUMENTO=valor)
    config(programdata, erp_db, relay, canais=["email", "whatsapp"])
    linhas = ["   [!] BOL=1 D-3: valor R$ 0,00 -> sem lembrete (valor zero ou negativo)",
              "   [!] BOL=2 D-3: valor R$ -10,00 -> sem lembrete (valor zero ou negativo)",
              "   [!] BOL=3 D-3: valor R$ 0,00 -> sem lembrete (valor zero ou negativo)"]
    dry = run("--dry", gw=gw, tmp=tmp_path)
    assert dry.lines[:5] == [
        f"{TAG} hoje 2027-03-05 | candidatos abertos: 4 | A ENVIAR: 2 | sem contato: 0 | "
        "sem forma de pagto: 0",
        "   email            1  (D-3=1)", "   whatsapp         1  (D-3=1)"] + linhas[:2]
    r = run(gw=gw, tmp=tmp_path)
    assert r.lines[3:6] == linhas, r
    assert resumo(r) == (2, 1, 1, 0, "")
    assert store(programdata) == [(4, -3, "email"), (4, -3, "whatsapp")]
    assert [m["msg"]["Subject"] for m in relay.messages()] == ["Lembrete: boleto NF 4 - vence em 3 dias"]
    assert len(gw.requests()) == 1 and "R$ 0,01" in json.loads(gw.requests()[0])["message"]
    # Every run says so again while the stage lasts: nothing was recorded for them.
    assert run(gw=gw, tmp=tmp_path).lines[1:4] == linhas


def test_a_provider_key_never_reaches_the_printed_lines(erp_db, programdata, relay, provider,
                                                        tmp_path):
    chave = "chave-do-bsp-0123456789"
    limpar(erp_db)
    pessoa(erp_db, 1, cel="(21) 98765-4321")
    emitido(erp_db, 1, dia(3))
    p = provider("--status", "401", "--echo")
    for api in ({"url": f"{p.url}/send?apikey={chave}"},
                {"url": f"{p.url}/send", "body": {"apikey": chave, "to": "{{to}}"}},
                {"url": f"{p.url}/send", "headers": {"X-Api-Key": chave}}):
        config(programdata, erp_db, relay, canais=["whatsapp"],
               whatsapp={"modo": "api", "api": api})
        r = run(tmp=tmp_path)
        assert chave in p.requests()[-1]["answer"]
        [linha] = [ln for ln in r.lines if ln.startswith("      wa(api): ")]
        assert linha.startswith('      wa(api): HTTP 401 {"error": "recusado"') and "***" in linha
        assert "   [whatsapp] BOL=1 D-3 -> 5521987654321@c.us : falhou" in r.lines
        assert chave not in r.stdout + r.stderr, r
    assert store(programdata) == []


def test_start_mark_fixes_today_and_leaves_the_backlog_out(erp_db, programdata, relay, tmp_path):
    limpar(erp_db)
    emitido(erp_db, 1, dia(3), BOL_DT_LANCAMENTO="2027-03-01 08:00:00")
    emitido(erp_db, 2, dia(3), BOL_DT_LANCAMENTO="2027-03-05 09:00:00")
    emitido(erp_db, 3, dia(3), BOL_DT_LANCAMENTO=None)
    cli = config(programdata, erp_db, relay)
    del cli["lembretes"]["desde"]
    avisos.clientes(programdata, erp_db, lembretes=cli["lembretes"])
    r = run(tmp=tmp_path)
    marco = programdata / "lembretes_marco_Loja_Centro.txt"
    assert marco.read_text() == "2027-03-05"
    assert "candidatos abertos: 1 | A ENVIAR: 1" in r.lines[0]
    assert resumo(r) == (1, 1, 0, 0, "; 2 do backlog ignorados (envio manual)")
    assert store(programdata) == [(2, -3, "email")]
    # A later day keeps the mark; `desde` wins over it.
    cli["lembretes"]["desde"] = "2027-03-01"
    avisos.clientes(programdata, erp_db, lembretes=cli["lembretes"])
    r = run("--force", quando=SEXTA + timedelta(days=1), tmp=tmp_path)
    assert resumo(r) == (1, 1, 0, 0, "; 1 do backlog ignorados (envio manual)")
    assert store(programdata) == [(1, -3, "email"), (2, -3, "email")]
    assert marco.read_text() == "2027-03-05"


def seed_plano(db, data, relay):
    limpar(db)
    pessoa(db, 1, cnpj="22.222.222/0001-22", cel="(21) 98765-4321")
    emitido(db, 1, dia(3), BOL_SACADO_CNPJ_CPF="22.222.222/0001-22")          # both channels
    emitido(db, 2, dia(0), BOL_EMAIL="x@", BOL_SACADO_CNPJ_CPF="9")           # no contact
    emitido(db, 3, dia(-1), BOL_PIX_COPIA_COLA=None, BOL_LINHA_DIGITAVEL="..-")  # no payment
    emitido(db, 4, dia(-7), BOL_PIX_COPIA_COLA=None, BOL_VALOR_DOCUMENTO="1234.5")  # line only
    emitido(db, 5, dia(9))                                                    # no stage yet
    config(data, db, relay, canais=["whatsapp", "email"])


def test_plan_lines_dry_lines_and_the_limit(erp_db, programdata, relay, gw, tmp_path):
    seed_plano(erp_db, programdata, relay)
    (programdata / "HOLD_ENVIO.txt").write_text("")
    dry = run("--dry", gw=gw, tmp=tmp_path)
    assert dry.lines == [
        f"{TAG} hoje 2027-03-05 | candidatos abertos: 5 | A ENVIAR: 3 | sem contato: 1 | "
        "sem forma de pagto: 1",
        "   whatsapp         1  (D-3=1)",
        "   email            2  (D-3=1, D+7=1)",
        "   [dry] BOL=4 D+7 email            -> pagador4@example.com (esta vencido ha 7 dias, "
        "R$ 1.234,50 venc 26/02)",
        "   [dry] BOL=1 D-3 whatsapp         -> 5521987654321@c.us (vence em 3 dias, R$ 150,00 "
        "venc 08/03)",
        "   [dry] BOL=1 D-3 email            -> pagador1@example.com (vence em 3 dias, R$ 150,00 "
        "venc 08/03)"]
    assert dry.pausas == [] and store(programdata) == []
    held = run(gw=gw, tmp=tmp_path)
    assert held.lines == [f"HOLD ativo -> lembretes SUSPENSOS (apague "
                          f"{programdata / 'HOLD_ENVIO.txt'} p/ religar)"]
    (programdata / "HOLD_ENVIO.txt").unlink()
    assert not (programdata / "lembretes_resumo.txt").exists()

    limited = run("--limit", "2", gw=gw, tmp=tmp_path)
    assert limited.lines[3] == "   (--limit 2: enviando so' os 2 primeiros)"
    assert "A ENVIAR: 3" in limited.lines[0]
    assert resumo(limited) == (2, 1, 1, 0, "")
    assert store(programdata) == [(1, -3, "whatsapp"), (4, 7, "email")]
    rest = run(gw=gw, tmp=tmp_path)
    assert "A ENVIAR: 1 | sem contato: 1" in rest.lines[0]
    assert resumo(rest) == (1, 1, 0, 0, "")


def test_test_mode_sends_only_email_to_the_address_and_records_nothing(erp_db, programdata, relay,
                                                                       gw, tmp_path):
    seed_plano(erp_db, programdata, relay)
    assert resumo(run(gw=gw, tmp=tmp_path))[0] == 3
    for _ in range(2):
        r = run("--teste-email", "eu@loja.com.br", gw=gw, tmp=tmp_path)
        # The payer without a contact of its own is reached too; what was sent is sent again.
        assert "A ENVIAR: 3 | sem contato: 0" in r.lines[0], r
        assert "   *** MODO TESTE: email vai p/ eu@loja.com.br ***" in r.lines
        assert resumo(r) == (3, 3, 0, 0, "")
    assert [m["rcpt_tos"] for m in relay.messages()][2:] == [["eu@loja.com.br"]] * 6
    assert len(store(programdata)) == 3 and len(gw.requests()) == 1


@pytest.mark.parametrize("quando, envia", [
    (datetime(2027, 3, 6, 10, 0), False), (datetime(2027, 3, 8, 8, 59), False),
    (datetime(2027, 3, 5, 18, 0), False), (datetime(2027, 3, 8, 9, 0), True)])
def test_business_hours(erp_db, programdata, relay, tmp_path, quando, envia):
    limpar(erp_db)
    emitido(erp_db, 1, quando.date())
    config(programdata, erp_db, relay)
    r = run(quando=quando, tmp=tmp_path)
    assert r.lines[0].endswith("A ENVIAR: 1 | sem contato: 0 | sem forma de pagto: 0"), r
    if envia:
        assert resumo(r)[0] == 1 and len(relay.messages()) == 1
        assert (programdata / "lembretes_resumo.txt").exists()
    else:
        assert r.lines[-1] == "fora do horario comercial (seg-sex 9h-18h); --force p/ ignorar."
        assert relay.messages() == [] and store(programdata) == []
        assert not (programdata / "lembretes_resumo.txt").exists()


def com_celular(db, n, venc):
    """Boletos 1..n due on `venc`, each of its own payer with a mobile number."""
    for i in range(1, n + 1):
        pessoa(db, i, cnpj=f"{i}", cel=f"(21) 98765-432{i}")
        emitido(db, i, venc, BOL_SACADO_CNPJ_CPF=f"{i}")


def test_the_daily_cap_counts_what_the_store_holds_today(erp_db, programdata, relay, gw, tmp_path):
    limpar(erp_db)
    com_celular(erp_db, 5, dia(3))
    config(programdata, erp_db, relay, canais=["whatsapp"], cap_wa_dia=10)
    avisos.marcar(programdata, STORE, [(9, i, 0, "whatsapp") for i in range(8)] +
                  [(9, 99, 0, "whatsapp")], "2027-03-04T10:00:00")
    avisos.marcar(programdata, STORE, [(8, i, 0, "whatsapp") for i in range(8)],
                  "2027-03-05T08:00:00")
    r = run(gw=gw, tmp=tmp_path)
    assert "A ENVIAR: 5" in r.lines[0]
    assert resumo(r) == (2, 0, 2, 3, "")
    assert [row[1] for row in registros(programdata, STORE) if row[0] == 1] == [1, 2]
    # The passed-over entries make no pause.
    assert len(r.pausas) == 2


def test_seven_gateway_sends_make_six_pauses_the_fifth_long(erp_db, programdata, relay, gw,
                                                           tmp_path):
    limpar(erp_db)
    com_celular(erp_db, 7, dia(0))
    config(programdata, erp_db, relay, canais=["whatsapp"], cap_wa_dia=50)
    r = run(gw=gw, tmp=tmp_path)
    assert resumo(r) == (7, 0, 7, 0, "")
    assert len(r.pausas) == 6, r.pausas
    assert 60 <= r.pausas[4] <= 70
    assert all(1 <= p <= 3 for k, p in enumerate(r.pausas) if k != 4)
    body = json.loads(gw.requests()[0])
    assert body["to"] == "5521987654321@c.us"
    assert body["message"].startswith("Ola, Marcenaria Boa Vista!\n\nLembrete: seu boleto *NF 1* "
                                      "vence hoje.")


def test_a_failed_email_is_planned_again(erp_db, programdata, smtp_server, tmp_path):
    limpar(erp_db)
    emitido(erp_db, 1, dia(3))
    emitido(erp_db, 2, dia(3))
    recusa = smtp_server(refuse_rcpt=["pagador1@example.com"])
    config(programdata, erp_db, recusa)
    r = run(tmp=tmp_path)
    falha = [ln for ln in r.lines if "BOL=1" in ln]
    assert falha[0].startswith("   [!] BOL=1 email FALHOU: ") and "550" in falha[0], r
    assert falha[1] == "   [email] BOL=1 D-3 -> pagador1@example.com : falhou"
    assert resumo(r) == (1, 1, 0, 1, "")
    assert store(programdata) == [(2, -3, "email")]
    aceita = smtp_server()
    config(programdata, erp_db, aceita)
    again = run(tmp=tmp_path)
    assert "A ENVIAR: 1" in again.lines[0]
    assert resumo(again)[0] == 1 and store(programdata) == [(1, -3, "email"), (2, -3, "email")]


def test_two_real_runs_started_together_send_each_reminder_once(erp_db, programdata, relay, gw,
                                                                 tmp_path):
    limpar(erp_db)
    com_celular(erp_db, 6, dia(0))
    config(programdata, erp_db, relay, canais=["whatsapp", "email"], cap_wa_dia=50)
    env = gw.ssh.env()
    procs = [lancar("tervane-lembretes", quando=SEXTA, env=env, tmp=tmp_path / f"p{k}")
             for k in range(2)]
    runs = [terminar(p) for p in procs]
    assert all(r.returncode == 0 for r in runs), runs
    assert sorted(store(programdata)) == sorted(
        [(i, 0, c) for i in range(1, 7) for c in ("email", "whatsapp")])
    assert sorted(json.loads(b)["to"] for b in gw.requests()) == sorted(
        f"552198765432{i}@c.us" for i in range(1, 7))
    assert sorted(m["rcpt_tos"][0] for m in relay.messages()) == sorted(
        f"pagador{i}@example.com" for i in range(1, 7))


def test_agent_one_shot_mode_runs_the_reminders(erp_db, programdata, relay, tmp_path):
    limpar(erp_db)
    emitido(erp_db, 1, dia(3))
    config(programdata, erp_db, relay)
    dry = rodar("tervane-agent", "--lembretes-dry", quando=SEXTA, tmp=tmp_path)
    assert dry.returncode == 0, dry
    assert "   [dry] BOL=1 D-3 email            -> pagador1@example.com (vence em 3 dias, " \
           "R$ 150,00 venc 08/03)" in dry.lines
    assert relay.messages() == []
    real = rodar("tervane-agent", "--lembretes", quando=SEXTA, tmp=tmp_path)
    assert real.returncode == 0, real
    assert resumo(real)[0] == 1 and store(programdata) == [(1, -3, "email")]
    assert re.match(r"^05/03 10:\d\d \| Loja Centro: 1 enviados em \d+s \(email 1, WhatsApp 0\); "
                    r"restam 0 a enviar$",
                    (programdata / "lembretes_resumo.txt").read_text(encoding="utf-8"))


def test_an_incomplete_email_env_ends_the_one_shot_mode(erp_db, programdata, relay, tmp_path):
    limpar(erp_db)
    emitido(erp_db, 1, dia(3))
    primeiro = {"nome": "Loja Centro", "host": "127.0.0.1", "database": erp_db, "user": erp.USER,
                "password": erp.PASSWORD,
                "lembretes": {"ativo": True, "desde": "2020-01-01", "canais": ["email"],
                              "email": {"modo": "brevo"}}}
    segundo = dict(primeiro, nome="Loja Norte")
    (programdata / "clientes.json").write_text(json.dumps([primeiro, segundo]), encoding="utf-8")
    (programdata / "email.env").write_text("SMTP_HOST=127.0.0.1\nSMTP_PORT=25\n")
    for prog, args in (("tervane-agent", ["--lembretes"]), ("tervane-lembretes", ["--dry"])):
        r = rodar(prog, *args, quando=SEXTA, tmp=tmp_path)
        assert r.returncode == 1, r
        assert r.stderr.strip() == ("email.env incompleto, faltam: SMTP_USER, SMTP_PASS, SMTP_FROM "
                                    f"({programdata / 'email.env'})")
        assert "Loja Norte" not in r.stdout
    assert store(programdata) == []


def test_command_line_usage_and_client_choice(erp_db, programdata, relay, tmp_path):
    limpar(erp_db)
    emitido(erp_db, 1, dia(3))
    config(programdata, erp_db, relay)
    ajuda = rodar("tervane-lembretes", "--help", tmp=tmp_path)
    assert ajuda.returncode == 0 and ajuda.lines[0].startswith("uso: tervane-lembretes [--dry]")
    ruim = rodar("tervane-lembretes", "--limit", "x", tmp=tmp_path)
    assert ruim.returncode == 2 and ruim.stderr.startswith("--limit precisa de um numero inteiro")
    outro = rodar("tervane-lembretes", "--cliente", "Loja Norte", tmp=tmp_path)
    assert outro.returncode == 1
    assert outro.stderr.strip() == "nenhum cliente com nome 'Loja Norte' em clientes.json"
    certo = rodar("tervane-lembretes", "--cliente", "Loja Centro", "--dry", quando=SEXTA,
                  tmp=tmp_path)
    assert certo.returncode == 0 and certo.lines[0].startswith(TAG)


def test_the_service_gate_reminds_once_a_day_and_reports_each_client(erp_db, programdata, relay,
                                                                      tmp_path):
    limpar(erp_db)
    emitido(erp_db, 1, dia(3))
    base = {"host": "127.0.0.1", "database": erp_db, "user": erp.USER, "password": erp.PASSWORD}
    lembretes = {"ativo": True, "desde": "2020-01-01", "canais": ["email"]}
    clientes = [
        dict(base, nome="Loja Centro", lembretes=dict(lembretes, email={"modo": "brevo"})),
        dict(base, nome="Loja Norte", lembretes=dict(lembretes, email={
            "modo": "vm_email", "host": "127.0.0.1", "porta": relay.port}))]
    (programdata / "clientes.json").write_text(json.dumps(clientes), encoding="utf-8")
    (programdata / "email.env").write_text("SMTP_HOST=127.0.0.1\n")
    (programdata / "agent.json").write_text(json.dumps({"intervalo": 1}))
    p = lancar("tervane-agent", "--service", quando=SEXTA, tmp=tmp_path, sono=False)
    marcador = programdata / "lembretes_last.txt"
    falha = ("[lembretes][Loja Centro] email.env incompleto, faltam: SMTP_PORT, SMTP_USER, "
             f"SMTP_PASS, SMTP_FROM ({programdata / 'email.env'})")
    try:
        # Loja Centro's run never reaches its end: tried again on every pass, the day's
        # marker waits for it, and Loja Norte, done at the first pass, is not run again.
        assert esperar(lambda: linhas_log(programdata).count(falha) >= 3), \
            linhas_log(programdata)
    finally:
        p.send_signal(signal.SIGTERM)
        terminar(p, timeout=30)
    linhas = linhas_log(programdata)
    assert not marcador.exists(), linhas
    assert json.loads((programdata / "lembretes_feitos.json").read_text()) == {
        "dia": "2027-03-05", "clientes": ["Loja Norte"]}
    assert sum(ln.startswith("[lembretes][Loja Norte] RESUMO: 1 enviados") for ln in linhas) == 1
    assert "   [email] BOL=1 D-3 -> pagador1@example.com : OK" in linhas
    assert len(relay.messages()) == 1 and store(programdata) == [(1, -3, "email")]


def linhas_log(data):
    """The agent's log records without their time stamps."""
    log = Path(data) / "tervane_agent.log"
    return [ln[20:] for ln in log.read_text(encoding="utf-8").splitlines()] if log.exists() else []


def esperar(cond, segundos=60):
    fim = time.monotonic() + segundos
    while time.monotonic() < fim:
        if cond():
            return True
        time.sleep(0.2)
    return False


def trava_lembretes(data):
    """The reminder lock file a real run leaves for the client's base."""
    [arquivo] = [f for f in Path(data).glob("lembretes_*.lock") if f.name != "lembretes_envio.lock"]
    return arquivo


OCUPADA = f"{TAG} outra execucao esta trabalhando nesta base agora — pulando este cliente"


@contextlib.contextmanager
def base_ocupada(data):
    """Another run (a --teste-email run, a tray agent's pass) holds the client's base."""
    with open(trava_lembretes(data), "a") as f:
        fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
        yield OCUPADA


@contextlib.contextmanager
def envio_suspenso(data):
    hold = Path(data) / "HOLD_ENVIO.txt"
    hold.write_text("manutencao")
    yield f"HOLD ativo -> lembretes SUSPENSOS (apague {hold} p/ religar)"
    hold.unlink()


@pytest.mark.parametrize("bloqueio", [base_ocupada, envio_suspenso])
def test_a_busy_base_or_a_hold_costs_the_gate_no_day(erp_db, programdata, relay, tmp_path,
                                                     bloqueio):
    limpar(erp_db)
    config(programdata, erp_db, relay)
    assert run(tmp=tmp_path).returncode == 0  # nothing due yet; leaves the lock file
    emitido(erp_db, 1, dia(3))
    (programdata / "agent.json").write_text(json.dumps({"intervalo": 1}))
    marcador = programdata / "lembretes_last.txt"
    p = None
    try:
        with bloqueio(programdata) as linha:
            p = lancar("tervane-agent", "--service", quando=SEXTA, tmp=tmp_path, sono=False)
            assert esperar(lambda: linhas_log(programdata).count(linha) >= 2), \
                linhas_log(programdata)
            assert not marcador.exists() and relay.messages() == []
        # Free again: the next pass within the hours sends, and only then is the day marked.
        assert esperar(marcador.exists), linhas_log(programdata)
        time.sleep(2.5)  # two more cycles: nothing runs twice
    finally:
        if p:
            p.send_signal(signal.SIGTERM)
            terminar(p, timeout=30)
    linhas = linhas_log(programdata)
    assert marcador.read_text() == "2027-03-05"
    assert sum(ln.startswith(f"{TAG} RESUMO: 1 enviados") for ln in linhas) == 1, linhas
    assert len(relay.messages()) == 1 and store(programdata) == [(1, -3, "email")]


def test_the_one_shot_run_leaves_every_clients_outcome_for_the_panel(erp_db, programdata, relay,
                                                                     tmp_path):
    limpar(erp_db)
    emitido(erp_db, 1, dia(3))
    c = config(programdata, erp_db, relay)
    desligada = dict(c, nome="Loja Norte", lembretes=dict(c["lembretes"], ativo=False))
    (programdata / "clientes.json").write_text(json.dumps([c, desligada]), encoding="utf-8")
    resumo_arq = programdata / "lembretes_resumo.txt"
    real = rodar("tervane-agent", "--lembretes", quando=SEXTA, tmp=tmp_path)
    assert real.returncode == 0, real
    assert re.match(r"^05/03 10:\d\d \| Loja Centro: 1 enviados em \d+s \(email 1, WhatsApp 0\); "
                    r"restam 0 a enviar\nLoja Norte: desativado \(clientes\.json\)$",
                    resumo_arq.read_text(encoding="utf-8")), resumo_arq.read_text(encoding="utf-8")
    # The base held by another run: the run the panel's trigger started says so.
    with open(trava_lembretes(programdata), "a") as f:
        fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
        held = rodar("tervane-agent", "--lembretes", quando=SEXTA, tmp=tmp_path)
    assert held.returncode == 0, held
    assert OCUPADA in held.lines
    assert re.match(r"^05/03 10:\d\d \| Loja Centro: outra execucao esta trabalhando nesta base "
                    r"agora — pulando este cliente\nLoja Norte: desativado \(clientes\.json\)$",
                    resumo_arq.read_text(encoding="utf-8")), resumo_arq.read_text(encoding="utf-8")
    assert len(relay.messages()) == 1


@pytest.fixture
def desktop(tmp_path):
    """A notify-send first in PATH that records its arguments, one call a line."""
    pasta = tmp_path / "desktop"
    pasta.mkdir()
    calls = pasta / "calls.log"
    script = pasta / "notify-send"
    script.write_text('#!/bin/sh\n{ for a in "$@"; do printf "%s\\037" "$a"; done; echo; } >> '
                      f'"{calls}"\n')
    script.chmod(0o755)
    env = Ambiente(os.environ, PATH=f"{pasta}:{os.environ['PATH']}")
    env.calls = lambda: ([ln.split("\x1f")[:-1] for ln in calls.read_text().splitlines()]
                         if calls.exists() else [])
    return env


class Ambiente(dict):
    """An environment for the programs that also reads back what its tools recorded."""


def test_the_desktop_message_follows_a_run_that_sent_or_was_asked_to(erp_db, programdata, relay,
                                                                      tmp_path, desktop):
    limpar(erp_db)
    emitido(erp_db, 1, dia(3))
    config(programdata, erp_db, relay)
    env = desktop
    r = rodar("tervane-lembretes", quando=SEXTA, env=env, tmp=tmp_path)
    [call] = desktop.calls()
    assert call[:4] == ["-t", "120000", "--", "Agente de Cobranca - Lembretes"], r
    assert re.match(r"^1 enviados em \d+s \(email 1, WhatsApp 0\); restam 0 a enviar$", call[4])
    # Nothing sent: no message from the command line, one from the agent's one-shot run.
    rodar("tervane-lembretes", quando=SEXTA, env=env, tmp=tmp_path)
    assert len(desktop.calls()) == 1
    rodar("tervane-agent", "--lembretes", quando=SEXTA, env=env, tmp=tmp_path)
    assert len(desktop.calls()) == 2
    assert desktop.calls()[1][4].startswith("0 enviados em 0s (email 0, WhatsApp 0)")


SELADA = "dpapi:AQAAANCMnd8BFdERjHoAwE/Cl+sBAAAAJ0ZXE2v1lUeHHKNOBjMRBAQAAAACAAAAAAADZgAAwAAAABAA"


@pytest.mark.parametrize("fora, motivo", [
    ({"host": "127.0.0.1/1"}, "127.0.0.1/1"),  # a port nothing listens on
    ({"password": SELADA}, "clientes.json: senha protegida de 'Loja Fora' (chave password) nao "
                           "pode ser lida nesta maquina")], ids=["porta", "senha-selada"])
def test_a_client_at_fault_keeps_the_next_from_its_reminders(erp_db, programdata, relay,
                                                            tmp_path, fora, motivo):
    limpar(erp_db)
    emitido(erp_db, 1, dia(3))
    c = config(programdata, erp_db, relay)
    (programdata / "clientes.json").write_text(
        json.dumps([dict(c, nome="Loja Fora", **fora), c]), encoding="utf-8")
    for prog, args in (("tervane-lembretes", []), ("tervane-agent", ["--lembretes"])):
        r = rodar(prog, *args, quando=SEXTA, tmp=tmp_path)
        assert any(ln.startswith("[lembretes][Loja Fora] ") and motivo in ln
                   for ln in (r.stdout + r.stderr).splitlines()), r
        assert SELADA not in r.stdout + r.stderr
        if prog == "tervane-lembretes":
            assert r.returncode == 1, r  # something failed
            assert resumo(r)[0] == 1
    assert len(relay.messages()) == 1 and store(programdata) == [(1, -3, "email")]
