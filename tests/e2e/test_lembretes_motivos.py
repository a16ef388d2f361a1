"""Why each boleto is or is not reminded: `--motivos` lists every candidate per channel with
the stage it goes at or its one reason, the counts of the plan line agree with that list, and
real runs keep it as a spreadsheet file per client and day."""
import csv
import io
import re
from datetime import datetime, timedelta

import pytest

import avisos
from avisos import emitido, limpar, pessoa, rodar
from mailservers import smtp_server  # noqa: F401
from sshgw import ssh_gateway, sshd, wa_gateway  # noqa: F401

SEXTA = datetime(2027, 3, 5, 10, 0)
HOJE = SEXTA.date()
STORE = "lembretes_cobranca.sqlite"
TAG = "[lembretes][Loja Centro]"
PLANO = re.compile(r"^\[lembretes\]\[Loja Centro\] hoje \S+ \| candidatos abertos: (\d+) \| "
                   r"A ENVIAR: (\d+) \| sem contato: (\d+) \| sem forma de pagto: (\d+)$")
MOTIVO = re.compile(r"^   BOL=(\d+) (\S+) +(\S+) +(\w+): (.+?)( -> \S+)?$")


def dia(n):
    return HOJE + timedelta(days=n)


@pytest.fixture
def loja(erp_db, programdata, smtp_server, ssh_gateway, wa_gateway):
    """Boletos that each meet one reason, on both channels."""
    gw = wa_gateway()
    relay = smtp_server()
    avisos.ajustes(programdata, GW_HOST="127.0.0.1", GW_PORT_SSH=ssh_gateway.port)
    limpar(erp_db)
    pessoa(erp_db, 1, cnpj="1", cel="(21) 98765-4321")
    emitido(erp_db, 1, dia(3), BOL_SACADO_CNPJ_CPF="1")                        # both go
    emitido(erp_db, 2, dia(0), BOL_EMAIL="x@", BOL_SACADO_CNPJ_CPF="2")       # no contact
    emitido(erp_db, 3, dia(-1), BOL_PIX_COPIA_COLA=None, BOL_LINHA_DIGITAVEL="..-")  # no form
    emitido(erp_db, 4, dia(9))                                                # too early
    emitido(erp_db, 5, dia(-30))                                              # too late
    emitido(erp_db, 6, dia(0), BOL_DT_LANCAMENTO="2019-05-01 10:00:00")       # backlog
    emitido(erp_db, 7, dia(0), BOL_VALOR_DOCUMENTO="0")                       # no amount
    emitido(erp_db, 8, dia(-7))                                               # opted out
    emitido(erp_db, 9, dia(-1))                                               # sent already
    (programdata / "email_optout.txt").write_text("PAGADOR8@example.com\n")
    avisos.marcar(programdata, STORE, [(1, 9, 1, "email")], "2027-03-04T10:00:00")
    avisos.clientes(programdata, erp_db, lembretes={
        "ativo": True, "desde": "2020-01-01", "canais": ["email", "whatsapp"],
        "email": {"modo": "vm_email", "host": "127.0.0.1", "porta": relay.port}})

    def run(*args, quando=SEXTA):
        r = rodar("tervane-lembretes", *args, quando=quando, tmp=programdata.parent / "tmp",
                  env=ssh_gateway.env())
        assert r.returncode == 0, r
        r.motivos = {(int(m[1]), m[2]): (m[3], m[4], m[5]) for m in map(MOTIVO.match, r.lines)
                     if m}
        return r

    run.relay, run.gw = relay, gw
    return run


ESPERADO = {
    1: ("D-3", "envia", "D-3", "envia"),
    2: ("D+0", "sem_contato", "D+0", "sem_contato"),
    3: ("D+1", "sem_pagto", "D+1", "sem_pagto"),
    4: ("-", "sem_estagio", "-", "sem_estagio"),
    5: ("-", "atraso", "-", "atraso"),
    6: ("-", "antes_marco", "-", "antes_marco"),
    7: ("D+0", "valor", "D+0", "valor"),
    8: ("D+7", "optout", "D+7", "sem_contato"),
    9: ("D+1", "ja_enviado", "D+1", "sem_contato"),
}


def test_dry_lists_every_candidate_per_channel_and_agrees_with_the_plan_line(loja, programdata):
    r = loja("--dry", "--motivos")
    got = {bid: (r.motivos[(bid, "email")][0], r.motivos[(bid, "email")][1],
                 r.motivos[(bid, "whatsapp")][0], r.motivos[(bid, "whatsapp")][1])
           for bid, _ in r.motivos}
    assert got == ESPERADO, r
    assert len(r.motivos) == 18
    assert f"{TAG} motivos por boleto e canal (18):" in r.lines
    assert "   BOL=1 email    D-3  envia: vai hoje -> pagador1@example.com" in r.lines
    assert ("   BOL=6 whatsapp -    antes_marco: lancado antes do marco de inicio (backlog: envio "
            "manual com --todos)") in r.lines
    [plano] = [PLANO.match(ln) for ln in r.lines if PLANO.match(ln)]
    abertos, a_enviar, sem_contato, sem_pagto = map(int, plano.groups())
    por_boleto = {}
    for (bid, _), (_, codigo, _) in r.motivos.items():
        por_boleto.setdefault(bid, set()).add(codigo)
    assert a_enviar == sum(c == "envia" for _, c, _ in r.motivos.values()) == 2
    assert sem_pagto == sum("sem_pagto" in c for c in por_boleto.values()) == 1
    assert sem_contato == sum(c <= {"sem_contato", "optout"} for c in por_boleto.values()) == 2
    assert abertos == sum("antes_marco" not in c for c in por_boleto.values()) == 8
    # Dry: nothing sent, nothing kept.
    assert loja.relay.messages() == [] and not (programdata / "lembretes_motivos").exists()


def test_a_real_run_keeps_the_days_list_as_a_spreadsheet_and_removes_old_ones(loja, programdata):
    pasta = programdata / "lembretes_motivos"
    pasta.mkdir()
    velho = pasta / f"motivos_Loja_Centro_{dia(-61).isoformat()}.csv"
    recente = pasta / f"motivos_Loja_Centro_{dia(-60).isoformat()}.csv"
    alheio = pasta / "anotacoes.csv"
    for f in (velho, recente, alheio):
        f.write_text("x")
    r = loja()
    assert "motivos por boleto" not in r.stdout  # listed on request only
    arquivo = pasta / "motivos_Loja_Centro_2027-03-05.csv"
    dados = arquivo.read_bytes()
    assert dados.startswith(b"\xef\xbb\xbf") and b"\r\n" in dados
    linhas = list(csv.DictReader(io.StringIO(dados.decode("utf-8-sig"), newline=""),
                                 delimiter=";"))
    assert list(linhas[0]) == ["data", "cliente", "empresa", "boleto", "documento", "pagador",
                               "valor", "vencimento", "canal", "destino", "estagio", "codigo",
                               "motivo"]
    assert len(linhas) == 18
    um = [ln for ln in linhas if ln["boleto"] == "1"]
    assert [(ln["canal"], ln["estagio"], ln["codigo"], ln["motivo"]) for ln in um] == [
        ("email", "D-3", "enviado", "enviado"), ("whatsapp", "D-3", "enviado", "enviado")]
    assert [um[0][k] for k in ("data", "cliente", "empresa", "documento", "pagador", "valor",
                               "vencimento", "destino")] == [
        "05/03/2027", "Loja Centro", "1", "NF 1", "MARCENARIA BOA VISTA", "150,00",
        "08/03/2027", "pagador1@example.com"]
    assert um[1]["destino"] == "5521987654321@c.us"
    assert {ln["codigo"] for ln in linhas if ln["boleto"] == "5"} == {"atraso"}
    assert not velho.exists() and recente.exists() and alheio.exists()
    # A second run of the day replaces the file: what went is now already sent.
    loja("--force")
    again = list(csv.DictReader(io.StringIO(arquivo.read_text(encoding="utf-8-sig"),
                                            newline=""), delimiter=";"))
    assert [ln["codigo"] for ln in again if ln["boleto"] == "1"] == ["ja_enviado", "ja_enviado"]


def test_outside_hours_and_the_limit_are_reasons_too(loja, programdata):
    sabado = SEXTA + timedelta(days=1)
    r = loja("--motivos", "--limit", "1", quando=sabado)
    assert r.lines[-1] != "fora do horario comercial (seg-sex 9h-18h); --force p/ ignorar."
    assert r.motivos[(1, "email")][1] == "fora_horario"
    assert r.motivos[(1, "whatsapp")][1] == "limite"
    arquivo = programdata / "lembretes_motivos" / "motivos_Loja_Centro_2027-03-06.csv"
    assert ";fora_horario;" in arquivo.read_text(encoding="utf-8-sig")


def test_the_agents_dry_reminder_run_lists_the_reasons(loja, programdata):
    r = rodar("tervane-agent", "--lembretes-dry", "--motivos", quando=SEXTA,
              tmp=programdata.parent / "tmp")
    assert r.returncode == 0, r
    assert f"{TAG} motivos por boleto e canal (18):" in r.lines
    assert "   BOL=7 email    D+0  valor: valor do boleto nao e positivo" in r.lines
    assert not (programdata / "lembretes_motivos").exists()
