"""The charge sheet a payer gets pays as a boleto too: the reminder run and the e-mail notifier
attach sheets whose bar code reads back as the boleto's 44 digits, and a digitable line that
fails its checks is named by the run, kept out of the sheet and marked in the reasons."""
import csv
import io
import sys
from datetime import datetime, timedelta
from pathlib import Path

import pytest

import avisos
from avisos import PIX, emitido, limpar, rodar
from leitor import codes_read, text_of
from mailservers import env_for, make_certs, smtp_server, write_settings  # noqa: F401

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "sandbox"))
import boleto_linha  # noqa: E402

SEXTA = datetime(2027, 3, 5, 10, 0)
HOJE = SEXTA.date()
TAG = "[lembretes][Loja Centro]"
# Inter's bare digits and a C6 line grouped (the ERP's column holds 60), valid; the same Inter line with its general check
# digit and its second field's digit broken.
INTER = boleto_linha.linha(boleto_linha.barras("077", 15000, "0001112000000000010000000",
                                               HOJE + timedelta(days=3)))
C6 = boleto_linha.agrupada(boleto_linha.linha(boleto_linha.barras(
    "336", 15000, "0000000000000040000000000", HOJE)))
GERAL = INTER[:32] + str((int(INTER[32]) + 1) % 10) + INTER[33:]
CAMPO2 = INTER[:20] + str((int(INTER[20]) + 1) % 10) + INTER[21:]
NOTA = " (linha digitavel invalida no ERP: sem codigo de barras)"


def seed(db, data):
    limpar(db)
    emitido(db, 1, HOJE + timedelta(days=3), BOL_LINHA_DIGITAVEL=INTER)
    emitido(db, 2, HOJE, BOL_LINHA_DIGITAVEL=GERAL)
    emitido(db, 3, HOJE, BOL_PIX_COPIA_COLA=None, BOL_LINHA_DIGITAVEL=CAMPO2)
    emitido(db, 4, HOJE, BOL_PIX_COPIA_COLA=None, BOL_LINHA_DIGITAVEL=C6)


def sheets(relay, tmp_path):
    """{boleto's document number: the attached PDF's path}."""
    out = {}
    for m in relay.messages():
        [anexo] = list(m["msg"].iter_attachments())
        pdf = tmp_path / anexo.get_filename()
        pdf.write_bytes(anexo.get_content())
        out[anexo.get_filename()] = pdf
    return out


def i25(pdf, tmp_path):
    return {dpi: codes_read(pdf, tmp_path, dpi, "i25") for dpi in (150, 300)}


def assert_sheets(found, tmp_path):
    bar1 = boleto_linha.barras_da_linha(INTER)
    assert i25(found["boleto_1.pdf"], tmp_path) == {150: [f"I2/5:{bar1}"], 300: [f"I2/5:{bar1}"]}
    assert "QR-Code:" + PIX in codes_read(found["boleto_1.pdf"], tmp_path, 72)
    text = " ".join(text_of(found["boleto_1.pdf"]).split())
    assert "Ou pague como boleto " + boleto_linha.agrupada(INTER) in text
    assert i25(found["boleto_2.pdf"], tmp_path) == {150: [], 300: []}
    assert "Ou pague como boleto" not in text_of(found["boleto_2.pdf"])
    assert "QR-Code:" + PIX in codes_read(found["boleto_2.pdf"], tmp_path, 72)
    assert i25(found["boleto_3.pdf"], tmp_path) == {150: [], 300: []}
    bar4 = boleto_linha.barras_da_linha(C6)
    assert i25(found["boleto_4.pdf"], tmp_path) == {150: [f"I2/5:{bar4}"], 300: [f"I2/5:{bar4}"]}


def test_reminder_sheets_carry_the_bar_code_and_broken_lines_are_named(
        erp_db, programdata, smtp_server, tmp_path):
    relay = smtp_server()
    seed(erp_db, programdata)
    avisos.clientes(programdata, erp_db, lembretes={
        "ativo": True, "desde": "2020-01-01", "canais": ["email"],
        "email": {"modo": "vm_email", "host": "127.0.0.1", "porta": relay.port}})

    def run(*args):
        r = rodar("tervane-lembretes", *args, quando=SEXTA, tmp=programdata.parent / "tmp")
        assert r.returncode == 0, r
        return r

    r = run("--dry", "--motivos")
    avisos_linha = [ln for ln in r.lines if "linha digitavel invalida no ERP" in ln and
                    "[!]" in ln]
    assert avisos_linha == [
        "   [!] BOL=2 D+0: linha digitavel invalida no ERP (digito verificador geral nao "
        "confere) -> o PDF vai sem codigo de barras",
        "   [!] BOL=3 D+0: linha digitavel invalida no ERP (digito verificador do campo 2 nao "
        "confere) -> o PDF vai sem codigo de barras"], r
    # Sent all the same (the PIX code, or the line as the ERP keeps it); the reasons say so.
    assert "   BOL=2 email    D+0  envia: vai hoje" + NOTA + " -> pagador2@example.com" in r.lines
    assert "   BOL=3 email    D+0  envia: vai hoje" + NOTA + " -> pagador3@example.com" in r.lines
    assert "   BOL=1 email    D-3  envia: vai hoje -> pagador1@example.com" in r.lines
    assert "   BOL=4 email    D+0  envia: vai hoje -> pagador4@example.com" in r.lines

    r = run("--force")
    assert sum("linha digitavel invalida no ERP" in ln for ln in r.lines) == 2, r
    assert f"{TAG} RESUMO: 4 enviados" in r.stdout, r
    assert_sheets(sheets(relay, tmp_path), tmp_path)
    arquivo = programdata / "lembretes_motivos" / "motivos_Loja_Centro_2027-03-05.csv"
    linhas = list(csv.DictReader(io.StringIO(arquivo.read_text(encoding="utf-8-sig"),
                                             newline=""), delimiter=";"))
    assert {ln["boleto"]: (ln["codigo"], ln["motivo"]) for ln in linhas} == {
        "1": ("enviado", "enviado"), "2": ("enviado", "enviado" + NOTA),
        "3": ("enviado", "enviado" + NOTA), "4": ("enviado", "enviado")}


@pytest.fixture(scope="session")
def certs_longos(tmp_path_factory):
    return make_certs(tmp_path_factory.mktemp("mailcerts_boleto"), days=1200)


def test_the_email_notifier_names_broken_lines_too(erp_db, programdata, smtp_server,
                                                   certs_longos, tmp_path):
    relay = smtp_server(certs=certs_longos, user="relay-user", password="S3nh@-secreta")
    write_settings(programdata, env_for(relay), ca_bundle=certs_longos / "ca.pem")
    seed(erp_db, programdata)
    emitido(erp_db, 5, HOJE, BOL_LINHA_DIGITAVEL=None)  # no line at all: nothing to say
    avisos.clientes(programdata, erp_db)
    r = rodar("email-notificador", quando=SEXTA, tmp=tmp_path / "tmp")
    assert r.returncode == 0, r
    # Its candidates have a PIX code: boletos 1, 2 and 5.
    assert [ln for ln in r.lines if "BOL=" in ln] == [
        "   [!] BOL=2 linha digitavel invalida no ERP (digito verificador geral nao confere) "
        "-> o PDF vai sem codigo de barras",
        "[1/3] BOL=2 -> pagador2@example.com : OK",
        "[2/3] BOL=5 -> pagador5@example.com : OK",
        "[3/3] BOL=1 -> pagador1@example.com : OK"], r
    found = sheets(relay, tmp_path)
    assert i25(found["boleto_2.pdf"], tmp_path) == {150: [], 300: []}
    bar1 = boleto_linha.barras_da_linha(INTER)
    assert i25(found["boleto_1.pdf"], tmp_path)[150] == [f"I2/5:{bar1}"]
