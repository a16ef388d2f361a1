"""Client certificates checked from their files before any bank call: tervane-core against
the bank stand-ins with certificates of the sandbox CA made at test time, some under a moved
clock."""
import os
import subprocess
from datetime import date, timedelta

import pytest

import core
from avisos import FAKETIME_LIB
from banks import SANDBOX, bank_certs, banks  # noqa: F401
from core import EMP, INTER
from test_core_cli import Loop


def br(d):
    return d.strftime("%d/%m/%Y")


@pytest.fixture(scope="module")
def certificados(bank_certs):
    """The stand-ins' certificate folder with extra client certificates of their CA: close to
    expiry, expired, not yet valid."""
    pasta = bank_certs
    script = str(SANDBOX / "make_certs.sh")
    for nome, dias, quando in (("vence10", 10, None), ("vencido", 10, "2024-01-02 10:00:00"),
                               ("futuro", 825, (date.today() + timedelta(days=400)).isoformat()
                                + " 10:00:00")):
        # libfaketime preloaded rather than the faketime wrapper, whose semaphore, named by
        # process id, collides with one a killed process left behind.
        env = dict(os.environ, LD_PRELOAD=FAKETIME_LIB, FAKETIME=f"@{quando}") if quando else None
        subprocess.run([script, str(pasta), nome, str(dias)], check=True, capture_output=True,
                       env=env)
    return pasta


@pytest.fixture
def base(erp_db, banks, programdata, certificados):
    """Company 1: an Inter account close to expiry, and C6 accounts with an expired
    certificate, one not yet valid and one with another certificate's key, each with a
    pending boleto."""
    core.limpar(erp_db)
    banks.inter.control("/config", {"polls": 0})
    core.conta(erp_db, INTER, "077", certificados, cert="vence10", BOLC_CARTEIRA="112")
    core.conta(erp_db, "C6-01", "336", certificados, cert="vencido")
    core.conta(erp_db, "C6-02", "336", certificados, cert="futuro")
    core.conta(erp_db, "C6-03", "336", certificados, cert="c6-client",
               BOLC_KEY_FILE_INTER=f"{certificados}/inter-client.key")
    for bol, conta in ((1, INTER), (2, "C6-01"), (3, "C6-02"), (4, "C6-03")):
        core.boleto(erp_db, bol, conta)
    core.clientes(programdata, [core.cliente(erp_db)])
    return erp_db


def test_a_bad_certificate_fails_its_account_before_any_call_the_others_go_on(base, banks,
                                                                              certificados):
    r = core.core("ciclo")
    assert r.returncode == 0, r.stderr
    linhas = core.saida(r)
    falhas = {ln.split(" conta ")[1].split(" ")[0]: ln for ln in linhas if "FALHOU" in ln}
    pasta = str(certificados)
    esperado = {
        "C6-01": f"o certificado '{pasta}/vencido.crt' venceu em {br(date(2024, 1, 12))}",
        "C6-02": f"o certificado '{pasta}/futuro.crt' so vale a partir de "
                 f"{br(date.today() + timedelta(days=400))}",
        "C6-03": f"a chave '{pasta}/inter-client.key' nao e a do certificado "
                 f"'{pasta}/c6-client.crt'",
    }
    for conta, texto in esperado.items():
        emitir = [ln for ln in linhas if ln.startswith(f"[EMITIR][loja] empresa {EMP} conta "
                                                        f"{conta} (C6) FALHOU: ")]
        conciliar = [ln for ln in linhas if ln.startswith(f"[CONCILIAR][loja] empresa {EMP} "
                                                           f"conta {conta} (C6) FALHOU: ")]
        assert len(emitir) == 1 and len(conciliar) == 1, (conta, linhas)
        assert texto in emitir[0] and f"conta {conta}: " in emitir[0], (conta, emitir)
    assert len(falhas) == 3
    # Not one request reached C6; the Inter account issued its boleto.
    assert banks.c6.requests() == []
    assert core.emitidos(base) == {(EMP, 1)}
    vence = date.today() + timedelta(days=10)
    aviso = [ln for ln in linhas if ln.startswith("[CERTIFICADO] ")]
    assert aviso == [f"[CERTIFICADO] certificado da conta {INTER} vence em 10 dias ({br(vence)}) "
                     f"— arquivo '{pasta}/vence10.crt'; gere o novo no Inter antes disso (o Inter "
                     "entrega client id e secret novos junto)"], linhas


def test_the_loop_warns_again_in_every_cycle(base):
    core.erp.execute(base, "delete from TB_BOLETO_CONF where BOLC_CONTA starting with 'C6';")
    loop = Loop("--intervalo", "1")
    try:
        loop.until(lambda ln: sum(x.startswith("[CERTIFICADO]") for x in loop.seen) == 2)
    finally:
        loop.stop()
    marcas = [ln[:13] for ln in loop.seen if ln.startswith(("== cliente=", "[CERTIFICADO]"))]
    assert marcas == ["== cliente=lo", "[CERTIFICADO]", "== cliente=lo", "[CERTIFICADO]"]
