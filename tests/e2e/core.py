"""tervane-core end to end: an ERP seeded with accounts and boletos, the client list, runs."""
import json
import subprocess
import sys
from datetime import date, timedelta

import erp
from conftest import ROOT, program

sys.path.insert(0, str(ROOT / "sandbox"))
from referencia import ref_c6, ref_inter  # noqa: E402,F401

EMP = 1
C6 = "C6-01"
INTER = "IN-01"
SENHA_CLIENTE = "c6-secret-do-teste"  # a client secret that must never be printed

TABELAS = ("TB_BOLETO_RETORNO", "TB_BOLETO", "TB_RECEBIMENTO", "TB_ESPECIE_MOEDA",
           "TB_BOLETO_CONF", "TB_CONTA_BANCARIA", "TB_PESSOA", "TB_EMP_CONF_NFE", "TB_EMPRESA")


def limpar(db):
    erp.execute(db, "\n".join(f"delete from {t};" for t in TABELAS))


def dias(n):
    return (date.today() + timedelta(days=n)).isoformat()


def conta(db, codigo, banco, certs, empresa=EMP, emitir="S", conf=True, cert="c6-client",
          **bolc):
    """An account; with conf, its TB_BOLETO_CONF row (keyword arguments override columns)."""
    erp.insert(db, "TB_CONTA_BANCARIA", [{"CBC_EMPRESA": empresa, "CBC_CONTA": codigo,
                                          "CBC_BANCO": banco, "CBC_EMITIR_BOLETO": emitir}])
    if not conf:
        return
    row = {"BOLC_EMPRESA": empresa, "BOLC_CONTA": codigo, "BOLC_CARTEIRA": "21",
           "BOLC_AMBIENTE_WS": "H", "BOLC_CLIENT_ID": f"id-{codigo}",
           "BOLC_CLIENT_SECRET": SENHA_CLIENTE, "BOLC_CERT_FILE_INTER": f"{certs}/{cert}.crt",
           "BOLC_KEY_FILE_INTER": f"{certs}/{cert}.key", "BOLC_MULTA_TIPO": "2",
           "BOLC_MULTA_VALOR": 2, "BOLC_JUROS_TIPO": "2", "BOLC_JUROS_VALOR": 0.033,
           "BOLC_MULTA_DIAS": 30, "BOLC_KEY_USER": "3f9a2c1e-7b4d-4e8a-9c6f-1a2b3c4d5e6f"}
    row.update(bolc)
    erp.insert(db, "TB_BOLETO_CONF", [row])


def contas_padrao(db, certs):
    """Company 1 with an issuing C6 account and an issuing Inter account."""
    conta(db, C6, "336", certs)
    conta(db, INTER, "077", certs, cert="inter-client", BOLC_CARTEIRA="112", BOLC_KEY_USER=None)


def boleto(db, bol_id, conta_=C6, empresa=EMP, **cols):
    """An open boleto with its receivable (REC_ID = BOL_ID); keyword arguments override."""
    row = {"BOL_EMPRESA": empresa, "BOL_ID": bol_id, "BOL_STATUS": "A", "BOL_CONTA": conta_,
           "BOL_VALOR_DOCUMENTO": "150.00", "BOL_DT_VENCIMENTO": dias(10),
           "BOL_DT_LANCAMENTO": "2024-06-10 09:30:00", "BOL_DOCUMENTO": f"NF {bol_id}",
           "BOL_SACADO_NOME": "Marcenaria Boa Vista", "BOL_SACADO_CNPJ_CPF": "12.345.678/0001-95",
           "BOL_SACADO_ENDERECO": "Rua das Acacias", "BOL_SACADO_NUMERO": "120",
           "BOL_SACADO_BAIRRO": "Jardim America", "BOL_SACADO_CIDADE": "Belo Horizonte",
           "BOL_SACADO_UF": "MG", "BOL_SACADO_CEP": "30421-100",
           "BOL_EMAIL": "financeiro@example.com", "BOL_RECEBIMENTO": bol_id}
    row.update(cols)
    erp.insert(db, "TB_RECEBIMENTO", [{"REC_EMPRESA": empresa, "REC_ID": row["BOL_RECEBIMENTO"],
                                       "REC_VALOR": row["BOL_VALOR_DOCUMENTO"] or 0,
                                       "REC_STATUS": "AB", "REC_ABERTO": "S"}])
    erp.insert(db, "TB_BOLETO", [row])


def cliente(db, **over):
    c = {"nome": "loja", "host": "127.0.0.1", "database": db, "user": erp.USER,
         "password": erp.PASSWORD, "bancos": ["336", "077"]}
    c.update(over)
    return c


def clientes(data, lista):
    (data / "clientes.json").write_text(json.dumps(lista, ensure_ascii=False), encoding="utf-8")


def core(*args, timeout=240):
    """One run of tervane-core; stdout and stderr as text."""
    return subprocess.run([program("tervane-core"), *args], capture_output=True, text=True,
                          timeout=timeout)


def boletos(db):
    """TB_BOLETO by BOL_ID (company 1 and others alike: keyed (company, id))."""
    return {(int(r["BOL_EMPRESA"]), int(r["BOL_ID"])): r
            for r in erp.query(db, "select * from TB_BOLETO")}


def dump(db):
    """Every row of every table, to compare an ERP before and after a run."""
    return {t: erp.query(db, f"select * from {t}") for t in TABELAS}


def emitidos(db):
    return {k for k, r in boletos(db).items() if r["BOL_STATUS"] == "E"}



def saida(r):
    """The progress lines of a run, the C6 adapter's one-time capture notice left out; no
    line may carry the client secret."""
    assert SENHA_CLIENTE not in r.stdout + r.stderr
    return [x for x in r.stdout.splitlines() if not x.startswith("   [SCHEMA]")]
