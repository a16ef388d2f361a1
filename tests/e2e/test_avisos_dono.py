"""The shop's owner hears about the day: tervane-agent --service against a real ERP, the bank
stand-ins and a relay, its clock moved by faketime through a file the test rewrites (so one
running service lives through a whole day in seconds) and its pauses made instant."""
import email.policy
import json
import os
import random
import signal
import sqlite3
import subprocess
import time
from datetime import datetime, timedelta
from decimal import Decimal
from email import message_from_bytes

import calendario
import core
import erp
from avisos import FAKETIME_LIB, sono_lib
from banks import bank_certs, banks  # noqa: F401
from conftest import program
from core import C6, EMP, INTER, ref_c6, ref_inter
from mailservers import smtp_server  # noqa: F401
from standins import provider  # noqa: F401
from test_core_certificados import certificados  # noqa: F401

DONO = "dono@loja.example"


def proximo_dia_util():
    """The next business day: the certificates made today are already valid then."""
    d = datetime.now() + timedelta(days=1)
    while not calendario.dia_util(d.date()):
        d += timedelta(days=1)
    return d.replace(hour=0, minute=0, second=0, microsecond=0)


class Servico:
    """A running tervane-agent --service whose clock is the time written with ir()."""

    def __init__(self, data, tmp, inicio):
        self.data = data
        self.log = data / "tervane_agent.log"
        self.relogio = tmp / "relogio.txt"
        self.tmp = tmp
        self.ir(inicio)
        self.proc = None
        self.iniciar()

    def iniciar(self):
        e = dict(os.environ)
        e.update(LD_PRELOAD=f"{sono_lib()}:{FAKETIME_LIB}", FAKETIME_TIMESTAMP_FILE=str(self.relogio),
                 FAKETIME_NO_CACHE="1", FAKETIME_DONT_FAKE_MONOTONIC="1",
                 SONO_LOG=str(self.tmp / "sono.log"), TMPDIR=str(self.tmp), TEMP=str(self.tmp))
        self.proc = subprocess.Popen([program("tervane-agent"), "--service"], cwd=self.tmp, env=e,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def ir(self, quando):
        self.agora = quando
        self.relogio.write_text(quando.strftime("@%Y-%m-%d %H:%M:%S"))

    def linhas(self):
        if not self.log.exists():
            return []
        return [ln[20:] for ln in self.log.read_text(encoding="utf-8").splitlines()]

    def ciclos(self):
        """Cycles begun: each reconciles the client's C6 account once."""
        return sum(ln.startswith(f"[CONCILIAR][loja] empresa {EMP} conta {C6} ")
                   for ln in self.linhas())

    def ciclo(self, segundos=60):
        """Waits until one whole cycle (its notices included) ran at the current time."""
        n = self.ciclos()
        assert esperar(lambda: self.ciclos() >= n + 2, segundos), "\n".join(self.linhas()[-40:])

    def passar(self, ate, passo=timedelta(minutes=10)):
        while self.agora < ate:
            self.ir(min(self.agora + passo, ate))
            self.ciclo()

    def parar(self, sinal=signal.SIGTERM):
        self.proc.send_signal(sinal)
        self.proc.communicate(timeout=30)


def esperar(cond, segundos=60):
    fim = time.time() + segundos
    while time.time() < fim:
        if cond():
            return True
        time.sleep(0.1)
    return False


def do_dono(relay):
    """The owner's messages, parsed, in the order received."""
    out = []
    for m in relay.messages():
        if m["rcpt_tos"] == [DONO]:
            out.append(message_from_bytes(m["raw"], policy=email.policy.default))
    return out


def partes(msg):
    texto = msg.get_body(preferencelist=("plain",)).get_content().replace("\r\n", "\n")
    html = msg.get_body(preferencelist=("html",)).get_content()
    return texto, html


def lembretes(relay):
    return {"ativo": True, "desde": "2020-01-01", "canais": ["email"],
            "email": {"modo": "vm_email", "host": "127.0.0.1", "porta": relay.port}}


def test_a_day_of_work_gives_one_summary_per_client_that_matches_the_erp_and_the_send_store(
        erp_db, banks, programdata, tmp_path, smtp_server):
    relay = smtp_server(data_delay=0.3)
    dia = proximo_dia_util()
    core.limpar(erp_db)
    banks.inter.control("/config", {"polls": 0})
    core.contas_padrao(erp_db, banks.certs)
    venc = (dia.date() + timedelta(days=3)).isoformat()  # the D-3 reminder is due
    core.boleto(erp_db, 1, C6, BOL_VALOR_DOCUMENTO="100.00", BOL_DT_VENCIMENTO=venc)
    core.boleto(erp_db, 2, INTER, BOL_VALOR_DOCUMENTO="80.00", BOL_DT_VENCIMENTO=venc)
    core.boleto(erp_db, 3, C6, BOL_VALOR_DOCUMENTO="1234.56", BOL_DT_VENCIMENTO=venc)
    core.boleto(erp_db, 4, C6, BOL_VALOR_DOCUMENTO="55.00", BOL_DT_VENCIMENTO=None)
    # Overdue and still open, issued before today.
    for bol, valor, dias in ((10, "300.00", 5), (11, "2500.00", 20), (12, "40.00", 1)):
        core.boleto(erp_db, bol, C6, BOL_STATUS="E", BOL_NOSSO_NUMERO=f"99{bol}",
                    BOL_VALOR_DOCUMENTO=valor, BOL_SACADO_NOME=f"Pagador & Filhos {bol}",
                    BOL_DT_VENCIMENTO=(dia.date() - timedelta(days=dias)).isoformat(),
                    BOL_EMAIL=None)
    avisos = {"email": [DONO], "resumo_hora": "18:00"}
    core.clientes(programdata, [
        core.cliente(erp_db, lembretes=lembretes(relay), avisos=avisos),
        # A second client of the same database with no account of its own.
        core.cliente(erp_db, nome="filial", bancos=["999"], avisos=avisos,
                     lembretes=dict(lembretes(relay), ativo=False))])
    (programdata / "agent.json").write_text(json.dumps({"intervalo": 1}), encoding="utf-8")

    # Registered before business hours, reminded once they open.
    s = Servico(programdata, tmp_path, dia.replace(hour=8))
    try:
        assert esperar(lambda: {(1, 1), (1, 2), (1, 3)} <= core.emitidos(erp_db)), s.linhas()
        s.ir(dia.replace(hour=10))
        assert esperar(lambda: len(relay.messages()) == 3), s.linhas()
        banks.c6.control("/pay", {"ref": ref_c6(EMP, 1), "amount": "103.50"})
        banks.inter.control("/pay", {"ref": ref_inter(EMP, 2), "amount": 80.0})
        assert esperar(lambda: {k for k, r in core.boletos(erp_db).items()
                                if r["BOL_STATUS"] == "B"} == {(1, 1), (1, 2)}), s.linhas()
        s.ciclo()
        assert do_dono(relay) == []  # not before its hour
        s.ir(dia.replace(hour=17, minute=59))
        s.ciclo()
        assert do_dono(relay) == []
        s.ir(dia.replace(hour=18, minute=0))
        # Killed at random points while the summaries go out, started again each time.
        for _ in range(3):
            time.sleep(random.uniform(0, 1.5))
            s.parar(signal.SIGKILL)
            s.iniciar()
        assert esperar(lambda: len(do_dono(relay)) == 2, 60), s.linhas()
        s.ir(dia.replace(hour=20))
        s.ciclo()
        s.ir((dia + timedelta(hours=23, minutes=50)))
        s.ciclo()
    finally:
        s.parar()

    resumos = do_dono(relay)
    assert len(resumos) == 2, [m["subject"] for m in resumos]
    data_br = dia.strftime("%d/%m/%Y")
    por_cliente = {m["subject"]: m for m in resumos}
    assert set(por_cliente) == {f"Tervane Agent: Resumo do dia {data_br} — loja",
                                f"Tervane Agent: Resumo do dia {data_br} — filial"}
    texto, html = partes(por_cliente[f"Tervane Agent: Resumo do dia {data_br} — loja"])

    # Registered and settled: what the ERP holds.
    rows = core.boletos(erp_db)
    emitidos = [r for k, r in rows.items() if k[1] in (1, 2, 3)]
    total = sum(Decimal(r["BOL_VALOR_DOCUMENTO"]) for r in emitidos)
    assert total == Decimal("1414.56")
    assert "Registrados hoje: 3 boletos, total R$ 1.414,56" in texto, texto
    retornos = erp.query(erp_db, "select BOLR_VALOR_RECEBIDO, BOLR_VALOR_MORA_JUROS "
                                 "from TB_BOLETO_RETORNO")
    assert sorted(r["BOLR_VALOR_RECEBIDO"] for r in retornos) == ["103.50", "80.00"]
    mora = sum(Decimal(r["BOLR_VALOR_MORA_JUROS"]) for r in retornos)
    assert mora == Decimal("3.50")
    linha = next(ln for ln in texto.splitlines() if ln.startswith("Baixados hoje: "))
    assert linha.startswith("Baixados hoje: 2 pagamentos, total R$ 183,50 (multa R$ "), linha
    multa, juros = (Decimal(x.split("R$ ")[1].rstrip(")").replace(",", "."))
                    for x in linha.split("(")[1].split(", "))
    assert multa + juros == mora

    # Reminders: what the send store holds for today.
    with sqlite3.connect(programdata / "lembretes_cobranca.sqlite") as c:
        enviados = c.execute("select count(*) from enviados where canal = 'email' and "
                             "ts like ?", (dia.date().isoformat() + "%",)).fetchone()[0]
    assert enviados == 3
    assert "Lembretes enviados: e-mail 3, WhatsApp 0" in texto

    # Waiting, and why; the largest overdue first; amounts and dates in Brazilian form.
    assert "Aguardando registro: 1 boleto" in texto
    assert "boleto 4 (empresa 1) — boleto sem data de vencimento no ERP" in texto
    assert "Vencidos em aberto: 3 boletos, total R$ 2.840,00" in texto
    maiores = [ln for ln in texto.splitlines() if ln.startswith("  - NF 1")]
    assert maiores[0].startswith("  - NF 11 — Pagador & Filhos 11 — "
                                 f"{(dia.date() - timedelta(days=20)).strftime('%d/%m/%Y')}"
                                 " — R$ 2.500,00"), maiores
    # The same in the HTML table, its text escaped.
    assert "<td" in html and "Pagador &amp; Filhos 11" in html and "R$ 2.500,00" in html
    assert "Pagador & Filhos" not in html

    texto_filial, _ = partes(por_cliente[f"Tervane Agent: Resumo do dia {data_br} — filial"])
    assert "Registrados hoje: nenhum boleto" in texto_filial

    # Each fact counted once, though the service was killed and started again.
    with sqlite3.connect(programdata / "avisos_dia.sqlite") as c:
        fatos = c.execute("select fato, count(*) from feitos where cliente = 'loja' "
                          "group by fato").fetchall()
    assert dict(fatos) == {"emitido": 3, "baixado": 2, "lembrete": 3}


def test_an_expired_certificate_gives_one_alert_past_the_threshold_and_one_when_it_is_fixed(
        erp_db, banks, programdata, tmp_path, smtp_server, certificados, provider):
    relay = smtp_server()
    prov = provider()
    dia = proximo_dia_util()
    core.limpar(erp_db)
    banks.inter.control("/config", {"polls": 0})
    core.conta(erp_db, C6, "336", certificados, cert="vencido")
    core.boleto(erp_db, 1, C6)
    avisos = {"email": [DONO], "whatsapp": "(31) 98765-4321", "resumo_hora": "23:59",
              "alerta_horas": 1}
    canais = dict(lembretes(relay), whatsapp={"modo": "api", "api": {"url": prov.url + "/send"}})
    core.clientes(programdata, [core.cliente(erp_db, bancos=["336"], lembretes=canais,
                                             avisos=avisos)])
    (programdata / "agent.json").write_text(json.dumps({"intervalo": 1}), encoding="utf-8")

    def trocar(cert):
        erp.execute(erp_db, f"update TB_BOLETO_CONF set BOLC_CERT_FILE_INTER = "
                            f"'{certificados}/{cert}.crt', BOLC_KEY_FILE_INTER = "
                            f"'{certificados}/{cert}.key';")

    passo = timedelta(minutes=15)  # within the gap that counts as running
    s = Servico(programdata, tmp_path, dia.replace(hour=9))
    try:
        s.ciclo()
        s.passar(dia.replace(hour=9, minute=45), passo)
        assert do_dono(relay) == []  # 45 min: not yet
        # Off for three hours: that time does not count.
        s.parar()
        s.ir(dia.replace(hour=12, minute=45))
        s.iniciar()
        s.ciclo()
        assert do_dono(relay) == []
        s.ir(dia.replace(hour=13))
        # Killed at random points while the alert goes out, started again each time.
        for _ in range(3):
            time.sleep(random.uniform(0, 1.5))
            s.parar(signal.SIGKILL)
            s.iniciar()
        s.ciclo()
        assert esperar(lambda: len(do_dono(relay)) == 1), s.linhas()
        s.passar(dia.replace(hour=13, minute=30), passo)
        assert len(do_dono(relay)) == 1
        trocar("c6-client")
        s.ciclo()
        assert esperar(lambda: len(do_dono(relay)) == 2), s.linhas()
        assert core.emitidos(erp_db) == {(EMP, 1)}
        # Broken again for longer than the threshold: nothing more that day.
        trocar("vencido")
        s.passar(dia.replace(hour=15), passo)
    finally:
        s.parar()
    alerta, normal = do_dono(relay)[:2]
    assert len(do_dono(relay)) == 2, [m["subject"] for m in do_dono(relay)]
    assert alerta["subject"] == ("Tervane Agent: Falha em loja: certificado da conta C6-01 "
                                 "(empresa 1, C6)")
    texto, html = partes(alerta)
    assert texto.startswith("loja: certificado da conta C6-01 (empresa 1, C6) está falhando "
                            f"desde {dia.strftime('%d/%m')} 09:00."), texto
    assert f"O que falha: conta C6-01: o certificado '{certificados}/vencido.crt' venceu em" in texto
    assert ("O que fazer: Instale no ERP, para esta conta, um certificado válido e a chave do "
            "mesmo par.") in texto
    assert "<h3" in html and "O que fazer" in html
    assert normal["subject"] == ("Tervane Agent: Normalizado em loja: certificado da conta C6-01 "
                                 "(empresa 1, C6)")
    assert "voltou a funcionar às 13:30 (falhava desde " in partes(normal)[0]
    # The same two by WhatsApp, their plain text as the message.
    whats = [json.loads(r["body"]) for r in prov.requests()]
    assert [w["to"] for w in whats] == ["31987654321"] * 2, whats
    assert whats[0]["message"] == texto
    assert whats[1]["message"].startswith("loja: certificado da conta C6-01 (empresa 1, C6) "
                                          "voltou a funcionar às 13:30")


def test_core_loop_alerts_once_when_the_erp_stays_unreachable(programdata, tmp_path,
                                                                smtp_server):
    relay = smtp_server()
    dia = proximo_dia_util()
    core.clientes(programdata, [{"nome": "loja", "host": "127.0.0.1/1", "database": "x.fdb",
                                 "user": erp.USER, "password": erp.PASSWORD,
                                 "lembretes": lembretes(relay),
                                 "avisos": {"email": [DONO], "alerta_horas": 1,
                                            "resumo_hora": "23:59"}}])
    relogio = tmp_path / "relogio.txt"
    saida = tmp_path / "saida.txt"

    def ir(quando):
        relogio.write_text(quando.strftime("@%Y-%m-%d %H:%M:%S"))

    def voltas():
        return saida.read_text(encoding="utf-8").count("[erro] ") if saida.exists() else 0

    ir(dia.replace(hour=9))
    e = dict(os.environ, LD_PRELOAD=FAKETIME_LIB, FAKETIME_TIMESTAMP_FILE=str(relogio),
             FAKETIME_NO_CACHE="1", FAKETIME_DONT_FAKE_MONOTONIC="1")
    with saida.open("w") as out:
        p = subprocess.Popen([program("tervane-core"), "loop", "--intervalo", "1"], env=e,
                             stdout=out, stderr=subprocess.STDOUT)
    try:
        for minutos in range(0, 76, 15):
            ir(dia.replace(hour=9) + timedelta(minutes=minutos))
            n = voltas()
            assert esperar(lambda: voltas() >= n + 2), saida.read_text()
            assert len(do_dono(relay)) == (1 if minutos >= 60 else 0), minutos
    finally:
        p.terminate()
        p.wait(timeout=30)
    [alerta] = do_dono(relay)
    assert alerta["subject"] == "Tervane Agent: Falha em loja: emissão e conciliação (ERP)"
    texto, _ = partes(alerta)
    assert "O que falha: " in texto and "127.0.0.1/1" in texto, texto
    assert ("O que fazer: Verifique se o servidor do ERP está ligado e acessível e se usuário e "
            "senha em clientes.json estão certos.") in texto
    assert erp.PASSWORD not in texto


def test_resumo_dry_prints_each_clients_summary_and_sends_and_keeps_nothing(
        erp_db, programdata, tmp_path, smtp_server):
    relay = smtp_server()
    core.limpar(erp_db)
    core.boleto(erp_db, 7, C6, BOL_STATUS="E", BOL_NOSSO_NUMERO="77", BOL_VALOR_DOCUMENTO="99.90",
                BOL_DT_VENCIMENTO=core.dias(-3))
    core.clientes(programdata, [
        core.cliente(erp_db, lembretes=lembretes(relay),
                     avisos={"email": [DONO], "whatsapp": "31987654321", "resumo_hora": "17:00"}),
        core.cliente(erp_db, nome="sem avisos")])
    r = subprocess.run([program("tervane-agent"), "--resumo-dry"], capture_output=True,
                       text=True, timeout=60, cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    loja, outra = r.stdout.split("===== resumo: ")[1:]
    assert loja.startswith("loja =====\nPara: dono@loja.example (e-mail), 31987654321 "
                           "(WhatsApp)\nHora do resumo: 17:00; alerta apos 2 h de falha\n")
    assert "Vencidos em aberto: 1 boleto, total R$ 99,90" in loja
    assert "  - NF 7 — Marcenaria Boa Vista — " in loja
    assert outra.startswith("sem avisos =====\nPara: ninguem")
    assert relay.messages() == []
    assert not (programdata / "avisos_dia.sqlite").exists()
