"""email-notificador and wa-notificador run as a person runs them, against a real ERP, a
local SMTP relay with STARTTLS and login, and the gateway stand-in behind a real sshd."""
import fcntl
import json
from datetime import datetime, timedelta

import pytest

import avisos
import erp
from avisos import CNPJ, PIX, emitido, limpar, pessoa, registros, rodar
from mailservers import env_for, make_certs, smtp_server, write_settings  # noqa: F401
from sshgw import ssh_gateway, sshd, wa_gateway  # noqa: F401

SEXTA = datetime(2027, 3, 5, 10, 0)  # a Friday, after the test certificates start
HOJE = SEXTA.date()
SENDER = "cobranca@velmora.com.br"


def dia(n, hoje=HOJE):
    return hoje + timedelta(days=n)


@pytest.fixture(scope="session")
def certs_longos(tmp_path_factory):
    """Valid on the test dates, which lie ahead."""
    return make_certs(tmp_path_factory.mktemp("mailcerts_longos"), days=1200)


@pytest.fixture
def relay(programdata, smtp_server, certs_longos):
    srv = smtp_server(certs=certs_longos, user="relay-user", password="S3nh@-secreta")
    write_settings(programdata, env_for(srv), ca_bundle=certs_longos / "ca.pem")
    return srv


def seed_email(db, data):
    """Six candidates in due order and four boletos that are never candidates."""
    limpar(db)
    pessoa(db, 1, cnpj="11.111.111/0001-11", email="pessoa@example.com")
    emitido(db, 1, dia(0), BOL_DOCUMENTO="NF 12/3")
    emitido(db, 2, dia(1), BOL_EMAIL=None, BOL_SACADO_CNPJ_CPF="11.111.111/0001-11")
    emitido(db, 3, dia(2))
    emitido(db, 4, dia(3), BOL_EMAIL="sem-arroba")                # invalid: left out silently
    emitido(db, 5, dia(4), BOL_EMAIL="Sai@Example.com")           # opted out
    emitido(db, 6, dia(5))
    emitido(db, 7, dia(6), BOL_DOCUMENTO="")
    emitido(db, 8, dia(7))
    emitido(db, 9, dia(-1))                                       # due yesterday
    emitido(db, 10, dia(3), BOL_PIX_COPIA_COLA=None)              # no PIX code
    emitido(db, 11, dia(3), BOL_STATUS="A")                       # not issued
    (data / "email_optout.txt").write_text("  SAI@example.com \n", encoding="utf-8")
    avisos.clientes(data, db)


def email(*args, data, tmp, quando=SEXTA):
    return rodar("email-notificador", *args, quando=quando, tmp=tmp)


def test_email_run_sends_five_with_sheets_records_and_pauses(erp_db, programdata, relay, tmp_path):
    seed_email(erp_db, programdata)
    r = email("--limit", "10", data=programdata, tmp=tmp_path / "tmp")
    assert r.returncode == 0, r
    assert r.lines[0] == ("candidatos: 6 | enviados hoje: 0 | cap/dia: 60 | restante hoje: 60 | "
                          "ESTE run: 5")
    assert r.lines[1] == f"FROM: Velmora <{SENDER}> | SMTP: 127.0.0.1:{relay.port}"
    assert r.lines[2:7] == [
        "[1/5] BOL=1 -> pagador1@example.com : OK",
        "[2/5] BOL=2 -> pessoa@example.com : OK",
        "[3/5] BOL=3 -> pagador3@example.com : OK",
        "[4/5] BOL=6 -> pagador6@example.com : OK",
        "[5/5] BOL=7 -> pagador7@example.com : OK"]
    assert r.lines[7:] == ["", "ENVIADOS neste run: 5"]
    assert len(r.pausas) == 4 and all(60 <= p <= 180 and p == int(p) for p in r.pausas)
    assert [row[:3] for row in registros(programdata, "email_cobranca.sqlite")] == [
        (1, 1, "pagador1@example.com"), (1, 2, "pessoa@example.com"),
        (1, 3, "pagador3@example.com"), (1, 6, "pagador6@example.com"),
        (1, 7, "pagador7@example.com")]
    assert all(row[3].startswith("2027-03-05T") for row in registros(programdata,
                                                                      "email_cobranca.sqlite"))
    msgs = relay.messages()
    first = msgs[0]["msg"]
    assert first["From"] == f"Velmora <{SENDER}>"
    assert first["Subject"] == "Velmora - sua cobranca (PIX) com vencimento em 05/03/2027"
    assert first["Message-ID"].rstrip(">").rsplit("@", 1)[1] == "velmora.com.br"
    assert first["List-Unsubscribe"] == f"<mailto:{SENDER}?subject=SAIR>"
    assert first["List-Unsubscribe-Post"] == "List-Unsubscribe=One-Click"
    [pdf] = [p for p in first.iter_attachments()]
    assert pdf.get_filename() == "boleto_123.pdf"
    assert pdf.get_content().startswith(b"%PDF")
    assert msgs[4]["msg"].get_body(("plain",)) and \
        [p.get_filename() for p in msgs[4]["msg"].iter_attachments()] == ["boleto_7.pdf"]
    texto = first.get_body(("plain",)).get_content().replace("\r\n", "\n")
    assert texto.startswith("Ola, Marcenaria Boa Vista!\n\nSegue sua cobranca (pagamento por "
                            "PIX). O QR Code esta no anexo.\n\nVencimento: 05/03/2027\n"
                            "Valor: R$ 150,00\n\nPIX copia e cola:\n" + PIX + "\n")
    html = first.get_body(("html",)).get_content()
    assert "<p>Ola, <b>Marcenaria Boa Vista</b>!</p>" in html
    # Due on Saturday: payable without charges on Monday.
    sabado = msgs[1]["msg"].get_body(("plain",)).get_content().replace("\r\n", "\n")
    assert "\nVencimento: 06/03/2027 (pagavel sem encargos ate 08/03/2027)\n" in sabado
    # Sheets are deleted after sending unless --keep, with the run's private folder.
    assert not list((tmp_path / "tmp").rglob("boleto_*.pdf"))
    assert not list((tmp_path / "tmp").glob("tervane_run_*"))

    again = email("--limit", "10", data=programdata, tmp=tmp_path / "tmp")
    assert again.lines[0].startswith("candidatos: 1 | enviados hoje: 5 |")
    assert again.lines[2] == "[1/1] BOL=8 -> pagador8@example.com : OK"


def test_email_limit_two_keep_and_the_daily_cap(erp_db, programdata, relay, tmp_path):
    seed_email(erp_db, programdata)
    r = email("--limit", "2", "--keep", data=programdata, tmp=tmp_path / "tmp")
    assert r.lines[0].endswith("| ESTE run: 2"), r
    assert [ln for ln in r.lines if ln.startswith("[")] == [
        "[1/2] BOL=1 -> pagador1@example.com : OK", "[2/2] BOL=2 -> pessoa@example.com : OK"]
    assert len(r.pausas) == 1
    [pasta] = (tmp_path / "tmp").glob("tervane_run_email_*[!k]")
    assert sorted(p.name for p in pasta.glob("boleto_*.pdf")) == [
        "boleto_1_1.pdf", "boleto_1_2.pdf"]
    assert pasta.stat().st_mode & 0o777 == 0o700

    capped = email("--cap", "2", data=programdata, tmp=tmp_path / "tmp")
    assert capped.lines[0] == ("candidatos: 4 | enviados hoje: 2 | cap/dia: 2 | "
                               "restante hoje: 0 | ESTE run: 0")
    assert capped.lines[-2:] == ["", "ENVIADOS neste run: 0"]
    assert len(relay.messages()) == 2


def test_email_dry_keeps_every_sheet_and_ignores_the_hold(erp_db, programdata, relay, tmp_path):
    seed_email(erp_db, programdata)
    (programdata / "HOLD_ENVIO.txt").write_text("")
    real = email(data=programdata, tmp=tmp_path / "tmp")
    assert real.lines == [f"HOLD ativo ({programdata / 'HOLD_ENVIO.txt'}) -> envio SUSPENSO. "
                          "Remova o arquivo p/ religar."]
    dry = email("--dry", data=programdata, tmp=tmp_path / "tmp")
    assert dry.returncode == 0, dry
    linhas = [ln for ln in dry.lines if ln.startswith("---")]
    assert len(linhas) == 6  # beyond MAX_RUN
    # The sheets stay in a folder of the run's own, readable by its user only.
    [pasta] = (tmp_path / "tmp").glob("tervane_run_email_*[!k]")
    assert pasta.stat().st_mode & 0o777 == 0o700
    pdf = pasta / "boleto_1_1.pdf"
    assert linhas[0] == f"--- [1] emp=1 BOL=1 -> pagador1@example.com (R$ 150,00 venc 05/03) PDF={pdf}"
    assert len(list(pasta.glob("boleto_*.pdf"))) == 6
    assert "ENVIADOS" not in dry.stdout and dry.pausas == []
    assert relay.messages() == [] and registros(programdata, "email_cobranca.sqlite") == []


def test_email_test_mode_sends_to_the_address_and_records_nothing(erp_db, programdata, relay,
                                                                  tmp_path):
    seed_email(erp_db, programdata)
    for _ in range(2):
        r = email("--teste", "eu@loja.com.br", "--limit", "2", data=programdata,
                  tmp=tmp_path / "tmp")
        assert "*** MODO TESTE: tudo vai pra eu@loja.com.br (nao marca como enviado) ***" in r.lines
        # The opted-out payer stays out even in a test; the invalid address does not matter.
        assert r.lines[0].startswith("candidatos: 7 |"), r
    assert [m["rcpt_tos"] for m in relay.messages()] == [["eu@loja.com.br"]] * 4
    assert registros(programdata, "email_cobranca.sqlite") == []


def test_email_env_incomplete_ends_even_a_dry_run(erp_db, programdata, tmp_path):
    seed_email(erp_db, programdata)
    (programdata / "email.env").write_text("SMTP_HOST=x\nSMTP_PORT=25\nSMTP_FROM=a@b.c\n")
    r = email("--dry", data=programdata, tmp=tmp_path / "tmp")
    assert r.returncode == 1
    assert r.stdout == ""
    assert r.stderr.strip() == ("email.env incompleto, faltam: SMTP_USER, SMTP_PASS "
                                f"({programdata / 'email.env'})")


def test_a_run_that_finds_the_notifier_busy_says_so_and_sends_nothing(erp_db, programdata, relay,
                                                                       tmp_path):
    seed_email(erp_db, programdata)
    with open(programdata / "email_cobranca.lock", "w") as f:
        fcntl.flock(f, fcntl.LOCK_EX)
        r = email(data=programdata, tmp=tmp_path / "tmp")
    assert r.returncode == 0
    assert r.lines == ["outra execucao deste notificador esta enviando agora — nada a fazer"]
    assert relay.messages() == []


def test_bad_flag_values_end_the_run(programdata, tmp_path):
    for args, msg in ((["--limit", "dois"], "--limit precisa de um numero inteiro nao negativo, "
                                            "veio 'dois'"), (["--teste"], "--teste sem valor")):
        r = email(*args, data=programdata, tmp=tmp_path / "tmp")
        assert r.returncode == 1 and r.stderr.strip() == msg


# --- wa-notificador


def seed_wa(db, data, gw_port, hoje=HOJE):
    limpar(db)
    pessoa(db, 1, cnpj="22.222.222/0001-22", cel="(21) 98765-4321")
    pessoa(db, 2, cnpj="33.333.333/0001-33", cel="123", tel="0055 11 91234-5678")
    pessoa(db, 3, cnpj=CNPJ, cel="(31) 99999-0000")          # opted out by CNPJ
    pessoa(db, 4, cnpj="44.444.444/0001-44", tel="(21) 3333-4444")  # landline only
    emitido(db, 1, dia(0, hoje), BOL_SACADO_CNPJ_CPF="22.222.222/0001-22")
    emitido(db, 2, dia(1, hoje), BOL_SACADO_CNPJ_CPF="33.333.333/0001-33")
    emitido(db, 3, dia(2, hoje))
    emitido(db, 4, dia(2, hoje), BOL_SACADO_CNPJ_CPF="44.444.444/0001-44")
    emitido(db, 5, dia(-1, hoje), BOL_SACADO_CNPJ_CPF="22.222.222/0001-22")  # due yesterday
    (data / "wa_optout.txt").write_text("12345678000195\n", encoding="utf-8")
    avisos.clientes(data, db)
    avisos.ajustes(data, GW_HOST="127.0.0.1", GW_PORT_SSH=gw_port,
                   ASSINATURA="Duvidas, pode chamar no numero 31999990000 - Ana, Loja Centro")


def wa(*args, gw, tmp, quando=SEXTA):
    return rodar("wa-notificador", *args, quando=quando, tmp=tmp, env=gw.env())


def test_wa_run_sends_the_message_records_and_pauses(erp_db, programdata, ssh_gateway, wa_gateway,
                                                     tmp_path):
    gw = wa_gateway()
    seed_wa(erp_db, programdata, ssh_gateway.port)
    r = wa(gw=ssh_gateway, tmp=tmp_path)
    assert r.returncode == 0, r
    assert r.lines == [
        "candidatos: 2 | enviados hoje: 0 | cap/dia: 10 | restante hoje: 10 | ESTE run (max 5): 5",
        "[1/2] BOL=1 -> 5521987654321@c.us : OK",
        "[2/2] BOL=2 -> 5511912345678@c.us : OK",
        "", "ENVIADOS neste run: 2"]
    assert len(r.pausas) == 1 and 60 <= r.pausas[0] <= 180
    first = json.loads(gw.requests()[0])
    assert first == {"to": "5521987654321@c.us", "message": (
        "Ola, Marcenaria Boa Vista!\n\nSegue sua cobranca *NF 1* (pagamento por PIX)\n"
        "Vencimento: 05/03/2027\nValor: R$ 150,00\n\n*PIX copia e cola:*\n" + PIX + "\n"
        "\n_Caso ja tenha efetuado o pagamento, favor desconsiderar esta mensagem._\n"
        "\nDuvidas, pode chamar no numero 31999990000 - Ana, Loja Centro\n"
        "Para nao receber estas mensagens, responda SAIR.")}
    assert [row[:3] for row in registros(programdata, "wa_cobranca.sqlite")] == [
        (1, 1, "5521987654321@c.us"), (1, 2, "5511912345678@c.us")]
    again = wa(gw=ssh_gateway, tmp=tmp_path)
    assert again.lines[0].startswith("candidatos: 0 | enviados hoje: 2 |")


FORA = "fora do horario comercial (seg-sex 9h-18h). Use --force p/ ignorar."


@pytest.mark.parametrize("quando, feriados, linha", [
    (datetime(2027, 3, 5, 18, 0), None, FORA),
    (datetime(2027, 3, 8, 8, 59), None, FORA),
    (datetime(2027, 3, 6, 10, 0), None, FORA),
    (datetime(2028, 12, 25, 10, 0), None,  # a Monday
     "feriado bancario (Natal): bancos fechados. Use --force p/ ignorar."),
    (datetime(2027, 3, 8, 10, 0), ["2027-03-08"],  # the client's own
     "feriado bancario (feriado local): bancos fechados. Use --force p/ ignorar.")])
def test_wa_outside_business_hours_sends_nothing_unless_forced(erp_db, programdata, ssh_gateway,
                                                               wa_gateway, tmp_path, quando,
                                                               feriados, linha):
    gw = wa_gateway()
    seed_wa(erp_db, programdata, ssh_gateway.port, quando.date())
    if feriados:
        avisos.clientes(programdata, erp_db, lembretes={"feriados": feriados})
    r = wa(gw=ssh_gateway, tmp=tmp_path, quando=quando)
    assert r.lines[-1] == linha
    assert gw.requests() == []
    dry = wa("--dry", gw=ssh_gateway, tmp=tmp_path, quando=quando)
    assert sum(ln.startswith("--- [") for ln in dry.lines) == 2 and gw.requests() == []
    forced = wa("--force", gw=ssh_gateway, tmp=tmp_path, quando=quando)
    assert forced.lines[-1] == "ENVIADOS neste run: 2", forced
    assert len(gw.requests()) == 2


def test_wa_cap_test_number_and_hold(erp_db, programdata, ssh_gateway, wa_gateway, tmp_path):
    gw = wa_gateway()
    seed_wa(erp_db, programdata, ssh_gateway.port)
    avisos.marcar(programdata, "wa_cobranca.sqlite",
                  [(9, i, "5521900000000@c.us") for i in range(9)], "2027-03-05T08:00:00")
    capped = wa(gw=ssh_gateway, tmp=tmp_path)
    assert capped.lines[0] == ("candidatos: 2 | enviados hoje: 9 | cap/dia: 10 | "
                               "restante hoje: 1 | ESTE run (max 5): 1")
    assert capped.lines[-1] == "ENVIADOS neste run: 1" and len(gw.requests()) == 1

    teste = wa("--teste", "+55 (31) 99999-1111", "--cap", "50", gw=ssh_gateway, tmp=tmp_path)
    assert "*** MODO TESTE: tudo vai pra +55 (31) 99999-1111 ***" in teste.lines
    # The payer opted out by CNPJ stays out; the landline payer now has a destination.
    assert [ln for ln in teste.lines if ln.startswith("[")] == [
        "[1/2] BOL=2 -> 5531999991111@c.us : OK", "[2/2] BOL=4 -> 5531999991111@c.us : OK"]
    assert len(registros(programdata, "wa_cobranca.sqlite")) == 10

    (programdata / "HOLD_ENVIO.txt").write_text("pausa")
    held = wa("--force", gw=ssh_gateway, tmp=tmp_path)
    assert held.lines == [f"HOLD ativo ({programdata / 'HOLD_ENVIO.txt'}) -> envio SUSPENSO. "
                          "Remova o arquivo p/ religar."]
    assert len(gw.requests()) == 3


def test_boletos_of_no_amount_are_never_notified(erp_db, programdata, relay, ssh_gateway,
                                                 wa_gateway, tmp_path):
    gw = wa_gateway()
    seed_wa(erp_db, programdata, ssh_gateway.port)
    erp.execute(erp_db, "delete from TB_BOLETO;")
    for bid, valor in [(1, "0.00"), (2, "-10.00"), (3, None), (4, "0.01")]:
        emitido(erp_db, bid, dia(bid), BOL_VALOR_DOCUMENTO=valor,
                BOL_SACADO_CNPJ_CPF="22.222.222/0001-22")
    motivo = " : valor R$ {} -> nao enviado (valor zero ou negativo)"
    for n, hoje in [(1, 0), (0, 1)]:  # nothing recorded for them: the next run says so again
        r = email(data=programdata, tmp=tmp_path / "tmp")
        assert r.lines[:4] == [
            "BOL=1 -> pagador1@example.com" + motivo.format("0,00"),
            "BOL=2 -> pagador2@example.com" + motivo.format("-10,00"),
            "BOL=3 -> pagador3@example.com" + motivo.format("0,00"),
            f"candidatos: {n} | enviados hoje: {hoje} | cap/dia: 60 | restante hoje: {60 - hoje} "
            "| ESTE run: 5"], r
        r = wa(gw=ssh_gateway, tmp=tmp_path)
        assert r.lines[:4] == [
            "BOL=1 -> 5521987654321@c.us" + motivo.format("0,00"),
            "BOL=2 -> 5521987654321@c.us" + motivo.format("-10,00"),
            "BOL=3 -> 5521987654321@c.us" + motivo.format("0,00"),
            f"candidatos: {n} | enviados hoje: {hoje} | cap/dia: 10 | restante hoje: {10 - hoje} "
            "| ESTE run (max 5): 5"], r
    assert [row[1] for row in registros(programdata, "email_cobranca.sqlite")] == [4]
    assert [row[1] for row in registros(programdata, "wa_cobranca.sqlite")] == [4]
    assert len(relay.messages()) == 1 and len(gw.requests()) == 1
