#!/usr/bin/env bash
# The whole flow offline: a demo ERP on the local Firebird server, the two sandbox banks over
# mutual TLS, two real `tervane-core ciclo` runs with payments in between, then a reminder
# run 17 days later against a local mail catcher and a local WhatsApp provider.
# Called by `./run demo` once packages, the release build and Firebird are in place.
# Everything it makes lives under ./demo; running it again starts from scratch.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
DEMO=$ROOT/demo
CORE=${TERVANE_BUILD:-$ROOT/build/release}/src/billing/tervane-core
LEMBRETES=${TERVANE_BUILD:-$ROOT/build/release}/src/reminders/tervane-lembretes
DATA=$DEMO/programdata/Velmora/TervaneAgent
# The Firebird server opens the database as its own user: it has to pass every folder above
# it. A clone under a private home (Debian's default is 0700) or a private temporary folder
# keeps the demo ERP in the server's folder that the tests use instead.
server_reaches() {
    local p=$1
    while [[ $p != / ]]; do
        [[ -n $(find "$p" -maxdepth 0 -perm -o+x) ]] || return 1
        p=$(dirname "$p")
    done
}
if server_reaches "$ROOT"; then
    DB=$DEMO/erp/demo.fdb
else
    DB=${TERVANE_FB_DIR:-/tmp/tervane-erp}/demo-$(id -u)-$(printf %s "$ROOT" | cksum | cut -d' ' -f1).fdb
fi
export PROGRAMDATA=$DEMO/programdata
# the interpreter whose modules scripts/packages.txt installs, not a python3 earlier on PATH
PY=/usr/bin/python3

[[ -x $CORE ]] || { echo "tervane-core not built: $CORE" >&2; exit 1; }
[[ -x $LEMBRETES ]] || { echo "tervane-lembretes not built: $LEMBRETES" >&2; exit 1; }

stop_standins() {  # only the stand-ins an earlier demo run started, by their recorded pid
    for name in smtp provider; do
        local f=$DEMO/lembretes/$name.pid
        [[ -s $f ]] || continue
        local pid
        pid=$(cat "$f")
        if [[ -r /proc/$pid/cmdline ]] && tr '\0' ' ' </proc/"$pid"/cmdline | grep -q "sandbox/"; then
            kill "$pid" 2>/dev/null || true
        fi
        rm -f "$f"
    done
}

stop_banks() {  # only the sandboxes an earlier demo run started, by their recorded pid
    stop_standins
    for bank in c6 inter; do
        local f=$DEMO/banks/$bank.port
        [[ -s $f ]] || continue
        local pid
        pid=$("$PY" -c 'import json,sys; print(json.load(open(sys.argv[1]))["pid"])' "$f")
        if [[ -r /proc/$pid/cmdline ]] && tr '\0' ' ' </proc/"$pid"/cmdline | grep -q bank_sandbox.py; then
            kill "$pid" 2>/dev/null || true
        fi
        rm -f "$f"
    done
}

start_bank() {  # start_bank <c6|inter>
    local bank=$1
    rm -f "$DEMO/banks/$bank.port" "$DEMO/banks/${bank}_state.json" "$DEMO/banks/${bank}_requests.log"
    nohup "$PY" "$ROOT/sandbox/bank_sandbox.py" --bank "$bank" --certs "$DEMO/certs" \
        --port-file "$DEMO/banks/$bank.port" --state "$DEMO/banks/${bank}_state.json" \
        --log "$DEMO/banks/${bank}_requests.log" >"$DEMO/banks/$bank.out" 2>&1 &
    for _ in $(seq 100); do
        [[ -s $DEMO/banks/$bank.port ]] && return 0
        sleep 0.1
    done
    echo "the $bank sandbox did not start; see $DEMO/banks/$bank.out" >&2
    exit 1
}

port() {  # port <bank> <port|control_port>
    "$PY" -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' \
        "$DEMO/banks/$1.port" "$2"
}

echo "== demo folder: $DEMO"
stop_banks
trap stop_banks EXIT
rm -rf "$DEMO/programdata" "$DEMO/runs" "$DEMO/lembretes"
mkdir -p "$DEMO/banks" "$DEMO/runs" "$DATA" "$(dirname "$DB")"
chmod 777 "$(dirname "$DB")"  # the Firebird server writes the database as its own user
"$ROOT/sandbox/make_certs.sh" "$DEMO/certs" >/dev/null
# The Inter account's certificate expires in 12 days: each cycle warns about it once.
rm -f "$DEMO/certs/inter-vence.crt" "$DEMO/certs/inter-vence.key"
"$ROOT/sandbox/make_certs.sh" "$DEMO/certs" inter-vence 12 >/dev/null
start_bank c6
start_bank inter
C6=$(port c6 port)
INTER=$(port inter port)
echo "== sandbox banks: C6 on https://127.0.0.1:$C6, Inter on https://127.0.0.1:$INTER"

cat >"$DATA/ajustes.json" <<EOF
{
  "HOSTS": {
    "336": {"H": "https://127.0.0.1:$C6", "P": "https://127.0.0.1:$C6"},
    "077": {"H": "https://127.0.0.1:$INTER", "P": "https://127.0.0.1:$INTER"}
  },
  "CA_BUNDLE": "$DEMO/certs/ca.crt"
}
EOF
cat >"$DATA/clientes.json" <<EOF
[
  {"nome": "Aurora Materiais", "host": "127.0.0.1", "database": "$DB",
   "user": "SYSDBA", "password": "${TERVANE_FB_PASSWORD:-masterkey}",
   "bancos": ["336", "077"], "prod": false}
]
EOF

# The demo ERP: three companies, an issuing C6 account and an issuing Inter account with
# their boleto settings, a non-issuing account, and a dozen open boletos.
"$PY" - "$DB" "$DEMO/certs" "$DEMO/runs/contas_antes.json" <<'EOF'
import json, sys
from datetime import date, datetime, timedelta
sys.path.insert(0, "tests/e2e")
import erp
from calendario import ultimo_dia_util

db, certs = sys.argv[1], sys.argv[2]
erp.drop_erp(db)
erp._isql_create(db)
erp.execute(db, erp.SCHEMA.read_text(encoding="utf-8"))
erp.insert(db, "TB_EMPRESA", [
    {"EMP_ID": 1, "EMP_RAZAO_SOCIAL": "Aurora Materiais de Construção Ltda", "EMP_FANTASIA": "Aurora Matriz"},
    {"EMP_ID": 2, "EMP_RAZAO_SOCIAL": "Aurora Filial Centro Ltda", "EMP_FANTASIA": "Aurora Centro"},
    {"EMP_ID": 3, "EMP_RAZAO_SOCIAL": "Aurora Logística Ltda", "EMP_FANTASIA": "Aurora Log"}])
erp.insert(db, "TB_CONTA_BANCARIA", [
    {"CBC_EMPRESA": 1, "CBC_CONTA": "C6-0001", "CBC_DESCRICAO": "C6 cobrança", "CBC_BANCO": "336", "CBC_EMITIR_BOLETO": "S"},
    {"CBC_EMPRESA": 1, "CBC_CONTA": "CX-0001", "CBC_DESCRICAO": "Caixa da loja", "CBC_BANCO": "341", "CBC_EMITIR_BOLETO": "N"},
    {"CBC_EMPRESA": 2, "CBC_CONTA": "INTER-0002", "CBC_DESCRICAO": "Inter cobrança", "CBC_BANCO": "077", "CBC_EMITIR_BOLETO": "S"},
    {"CBC_EMPRESA": 3, "CBC_CONTA": "CX-0003", "CBC_DESCRICAO": "Caixa", "CBC_BANCO": "341", "CBC_EMITIR_BOLETO": "N"}])
conf = {"BOLC_AMBIENTE_WS": "H", "BOLC_JUROS_TIPO": "2", "BOLC_JUROS_VALOR": 0.033,
        "BOLC_MULTA_TIPO": "2", "BOLC_MULTA_VALOR": 2, "BOLC_MULTA_DIAS": 30}
erp.insert(db, "TB_BOLETO_CONF", [
    dict(conf, BOLC_EMPRESA=1, BOLC_CONTA="C6-0001", BOLC_CARTEIRA="21",
         BOLC_CLIENT_ID="demo-c6-id", BOLC_CLIENT_SECRET="demo-c6-secret",
         BOLC_CERT_FILE_INTER=f"{certs}/c6-client.crt", BOLC_KEY_FILE_INTER=f"{certs}/c6-client.key",
         BOLC_KEY_USER="3f9a2c1e-7b4d-4e8a-9c6f-1a2b3c4d5e6f"),
    dict(conf, BOLC_EMPRESA=2, BOLC_CONTA="INTER-0002", BOLC_CARTEIRA="112",
         BOLC_CLIENT_ID="demo-inter-id", BOLC_CLIENT_SECRET="demo-inter-secret",
         BOLC_CERT_FILE_INTER=f"{certs}/inter-vence.crt", BOLC_KEY_FILE_INTER=f"{certs}/inter-vence.key")])
# Payment kind 5 is "boleto C6": a boleto of that kind left on the shop's cash account is
# redirected to the C6 account.
erp.insert(db, "TB_ESPECIE_MOEDA", [
    {"ESP_ID": 5, "ESP_DESCRICAO": "Boleto C6", "ESP_CONTA": "C6-0001", "ESP_EMPRESA": 1}])

payers = [("Marcenaria Boa Vista Ltda", "12.345.678/0001-95", "Rua das Acácias", "120", "Jardim América", "Belo Horizonte", "MG", "30421-100"),
          ("Joana Ferreira Lima", "123.456.789-09", "Avenida Brasil", "4550", "Centro", "Contagem", "MG", "32010-000"),
          ("Construtora Horizonte S/A", "98.765.432/0001-10", "Rua Padre Eustáquio", "77", "Carlos Prates", "Belo Horizonte", "MG", "30710-580"),
          ("Paulo Henrique Souza", "987.654.321-00", "Rua São João", "15", "Vila Nova", "Betim", "MG", "32600-000")]
today = date.today()
boletos = [  # (company, id, account, amount, days to due, payment kind)
    (1, 101, "C6-0001", "100.00", 10, None), (1, 102, "C6-0001", "100.00", -5, None),
    (1, 103, "C6-0001", "350.90", 15, None), (1, 104, "C6-0001", "89.99", 20, None),
    (1, 105, "C6-0001", "1240.00", 30, None), (1, 106, "C6-0001", "57.30", 7, None),
    (1, 107, "CX-0001", "420.00", 12, 5),
    (2, 201, "INTER-0002", "150.00", 10, None), (2, 202, "INTER-0002", "150.00", -3, None),
    (2, 203, "INTER-0002", "75.50", 14, None), (2, 204, "INTER-0002", "612.40", 21, None),
    (2, 205, "INTER-0002", "2.00", 9, None)]  # below Inter's minimum of R$2,50
rows, recs = [], []
for n, (emp, bid, conta, valor, dias, especie) in enumerate(boletos):
    nome, doc, rua, num, bairro, cidade, uf, cep = payers[n % len(payers)]
    # On a business day, so that each reminder stage 17 days on is the one the demo tells of.
    venc = ultimo_dia_util(today + timedelta(days=dias))
    rows.append({"BOL_EMPRESA": emp, "BOL_ID": bid, "BOL_STATUS": "A", "BOL_CONTA": conta,
                 "BOL_ESPECIE_MOEDA": especie, "BOL_VALOR_DOCUMENTO": valor,
                 "BOL_DT_VENCIMENTO": venc.isoformat(),
                 "BOL_DT_LANCAMENTO": (datetime.now() - timedelta(days=2)).strftime("%Y-%m-%d %H:%M:%S"),
                 "BOL_DOCUMENTO": f"NF {bid}/1", "BOL_SACADO_NOME": nome, "BOL_SACADO_CNPJ_CPF": doc,
                 "BOL_SACADO_ENDERECO": rua, "BOL_SACADO_NUMERO": num, "BOL_SACADO_BAIRRO": bairro,
                 "BOL_SACADO_CIDADE": cidade, "BOL_SACADO_UF": uf, "BOL_SACADO_CEP": cep,
                 "BOL_EMAIL": "financeiro@example.com", "BOL_RECEBIMENTO": bid})
    recs.append({"REC_EMPRESA": emp, "REC_ID": bid, "REC_VALOR": valor,
                 "REC_DT_VENCIMENTO": venc.isoformat(), "REC_STATUS": "AB", "REC_ABERTO": "S"})
erp.insert(db, "TB_RECEBIMENTO", recs)
erp.insert(db, "TB_BOLETO", rows)
with open(sys.argv[3], "w") as f:
    json.dump({f"{r['BOL_EMPRESA']}/{r['BOL_ID']}": r["BOL_CONTA"] for r in rows}, f)
EOF
echo "== demo ERP: $DB (12 open boletos on C6 and Inter accounts of two companies)"
echo "   the Inter account's client certificate expires in 12 days: look for [CERTIFICADO]"

echo
echo "== first run: tervane-core ciclo"
"$CORE" ciclo | tee "$DEMO/runs/ciclo-1.txt"

# The payers pay: at face value, late with fine and interest, and one Inter boleto.
"$PY" - "$(port c6 control_port)" "$(port inter control_port)" "$ROOT/sandbox" <<'EOF'
import json, sys, urllib.request
from datetime import date

sys.path.insert(0, sys.argv[3])
from referencia import ref_c6, ref_inter

def pay(port, body):
    req = urllib.request.Request(f"http://127.0.0.1:{port}/pay", json.dumps(body).encode(),
                                 {"Content-Type": "application/json"})
    urllib.request.urlopen(req).read()

c6, inter = sys.argv[1], sys.argv[2]
hoje = date.today().isoformat()
pay(c6, {"ref": ref_c6(1, 101), "amount": "100.00", "date": hoje})
pay(c6, {"ref": ref_c6(1, 103), "amount": "357.92", "date": hoje})
pay(c6, {"ref": ref_c6(1, 107), "amount": "420.00", "date": hoje})
pay(inter, {"ref": ref_inter(2, 201), "amount": 150.00, "date": hoje})
pay(inter, {"ref": ref_inter(2, 202), "amount": 155.25, "date": hoje})
EOF
echo
echo "== the sandbox banks marked 5 charges paid (2 of them with fine and interest)"
echo "   BOL_ID 102 fell due 5 days ago: C6 registers no boleto due in the past, so the agent"
echo "   does not send it and says why on each run (its line above); it stays open in the ERP"
echo "   until its due date is corrected there"
echo
echo "== second run: tervane-core ciclo"
"$CORE" ciclo | tee "$DEMO/runs/ciclo-2.txt"

echo
echo "== what changed in the ERP"
"$PY" - "$DB" "$DEMO/runs/contas_antes.json" <<'EOF'
import json, sys
sys.path.insert(0, "tests/e2e")
import erp

db = sys.argv[1]
antes = json.load(open(sys.argv[2]))
rows = erp.query(db, """
    select b.BOL_EMPRESA, b.BOL_ID, b.BOL_CONTA, b.BOL_STATUS, b.BOL_NOSSO_NUMERO,
           b.BOL_VALOR_DOCUMENTO, b.BOL_DT_BAIXA, r.REC_JUROS, r.REC_VALOR_MULTA,
           t.BOLR_ID, t.BOLR_VALOR_RECEBIDO
    from TB_BOLETO b
    left join TB_RECEBIMENTO r on r.REC_EMPRESA = b.BOL_EMPRESA and r.REC_ID = b.BOL_RECEBIMENTO
    left join TB_BOLETO_RETORNO t on t.BOLR_EMPRESA = b.BOL_EMPRESA and t.BOLR_ID_RECEBIMENTO = b.BOL_RECEBIMENTO
    order by b.BOL_EMPRESA, b.BOL_ID""")
status = {"A": "aberto", "E": "emitido", "B": "baixado"}
head = ("emp", "BOL_ID", "conta", "situacao", "nosso numero", "valor", "pago", "baixa", "juros", "multa", "retorno")
table = [head]
for r in rows:
    conta = antes.get(f"{r['BOL_EMPRESA']}/{r['BOL_ID']}")
    conta = r["BOL_CONTA"] if conta == r["BOL_CONTA"] else f"{conta} -> {r['BOL_CONTA']}"
    table.append((r["BOL_EMPRESA"], r["BOL_ID"], conta,
                  status.get(r["BOL_STATUS"], r["BOL_STATUS"]), r["BOL_NOSSO_NUMERO"] or "-",
                  r["BOL_VALOR_DOCUMENTO"], r["BOLR_VALOR_RECEBIDO"] or "-", r["BOL_DT_BAIXA"] or "-",
                  r["REC_JUROS"] or "-", r["REC_VALOR_MULTA"] or "-", r["BOLR_ID"] or "-"))
widths = [max(len(str(row[i])) for row in table) for i in range(len(head))]
for row in table:
    print("  ".join(str(v).ljust(w) for v, w in zip(row, widths)).rstrip())
count = lambda s: sum(1 for r in rows if r["BOL_STATUS"] == s)
print(f"\nemitidos e em aberto: {count('E')}  baixados: {count('B')}  ainda pendentes: {count('A')}")
EOF

start_standin() {  # start_standin <name> <script> <args...>: its port on standard output
    local name=$1 script=$2
    shift 2
    "$PY" "$ROOT/sandbox/$script" "$@" >"$DEMO/lembretes/$name.out" 2>"$DEMO/lembretes/$name.log" &
    echo $! >"$DEMO/lembretes/$name.pid"
    for _ in $(seq 100); do
        if grep -q '^ready ' "$DEMO/lembretes/$name.out" 2>/dev/null; then
            awk '/^ready /{print $2; exit}' "$DEMO/lembretes/$name.out"
            return 0
        fi
        sleep 0.1
    done
    echo "the $name stand-in did not start; see $DEMO/lembretes/$name.log" >&2
    exit 1
}

echo
echo "== reminders: a mail catcher and a WhatsApp provider stand in for the real channels"
mkdir -p "$DEMO/lembretes/anexos"
SMTP=$(start_standin smtp smtp_server.py --out "$DEMO/lembretes/mail")
PROVIDER=$(start_standin provider provider.py --log "$DEMO/lembretes/provider_requests.log")
echo "   mail catcher on 127.0.0.1:$SMTP (plain relay), provider on http://127.0.0.1:$PROVIDER"
DESDE=$(date -d "-30 days" +%F)
cat >"$DATA/clientes.json" <<EOF
[
  {"nome": "Aurora Materiais", "host": "127.0.0.1", "database": "$DB",
   "user": "SYSDBA", "password": "${TERVANE_FB_PASSWORD:-masterkey}",
   "bancos": ["336", "077"], "prod": false,
   "lembretes": {"ativo": true, "desde": "$DESDE", "canais": ["email", "whatsapp"],
                 "email": {"modo": "vm_email", "host": "127.0.0.1", "porta": $SMTP},
                 "whatsapp": {"modo": "api",
                              "api": {"url": "http://127.0.0.1:$PROVIDER/v1/messages"}}}}
]
EOF
# The payers and their mobile numbers, as the ERP's person table keeps them.
"$PY" - "$DB" <<'EOF'
import sys
sys.path.insert(0, "tests/e2e")
import erp
erp.insert(sys.argv[1], "TB_PESSOA", [
    {"PES_ID": 1, "PES_NOME": "Marcenaria Boa Vista Ltda", "PES_CNPJ_CPF": "12.345.678/0001-95", "PES_CELULAR": "(31) 98811-2233"},
    {"PES_ID": 2, "PES_NOME": "Joana Ferreira Lima", "PES_CNPJ_CPF": "123.456.789-09", "PES_CELULAR": "(31) 99702-4455"},
    {"PES_ID": 3, "PES_NOME": "Construtora Horizonte S/A", "PES_CNPJ_CPF": "98.765.432/0001-10", "PES_CELULAR": "(31) 99123-8877"},
    {"PES_ID": 4, "PES_NOME": "Paulo Henrique Souza", "PES_CNPJ_CPF": "987.654.321-00", "PES_TELEFONE": "(31) 3333-1000"}])
EOF
echo "   17 days from now NF 104/1 falls due within 3 days, NF 203/1 is some 3 days late and NF 106/1"
echo "   some 10 days (due dates on business days);"
echo "   the payer of NF 104/1 has a landline only, so it gets no WhatsApp message"
echo
echo "== reminder run: faketime +17d tervane-lembretes --force (real pauses of 2-6 s between sends)"
faketime -f "+17d" "$LEMBRETES" --force | tee "$DEMO/runs/lembretes.txt"

echo
echo "== what each payer received"
"$PY" - "$DEMO/lembretes" "$DEMO/runs/lembretes.txt" "$DB" <<'EOF'
import email, email.policy, json, re, subprocess, sys
from pathlib import Path
sys.path.insert(0, "tests/e2e")
sys.path.insert(0, "sandbox")
import boleto_linha
import erp

pasta, saida, db = Path(sys.argv[1]), Path(sys.argv[2]).read_text(), sys.argv[3]
boletos = erp.query(db, "select BOL_ID, BOL_PIX_COPIA_COLA, BOL_LINHA_DIGITAVEL from TB_BOLETO")
pix = {r["BOL_ID"]: r["BOL_PIX_COPIA_COLA"] for r in boletos}
barras = {r["BOL_ID"]: boleto_linha.barras_da_linha(r["BOL_LINHA_DIGITAVEL"]) for r in boletos}
estagio = {(m[1], m[2]): m[3]
           for m in re.finditer(r"\[(email|whatsapp)\] BOL=(\d+) (D[+-]\d+) -> .* : OK", saida)}
for n, eml in enumerate(sorted((pasta / "mail").glob("*.eml")), 1):
    msg = email.message_from_bytes(eml.read_bytes(), policy=email.policy.default)
    [anexo] = list(msg.iter_attachments())
    bid = re.search(r"boleto NF (\d+)/", msg["Subject"]).group(1)
    pdf = pasta / "anexos" / f"{n}_{anexo.get_filename()}"
    pdf.write_bytes(anexo.get_content())
    png = pdf.with_suffix("")
    subprocess.run(["pdftoppm", "-r", "150", "-png", "-singlefile", str(pdf), str(png)], check=True)
    lidos = subprocess.run(["zbarimg", "-q", "--nodbus", f"{png}.png"], capture_output=True,
                           text=True).stdout.splitlines()
    qr = "QR-Code:" + (pix.get(bid) or "") in lidos
    bar = barras.get(bid) and "I2/5:" + barras[bid] in lidos
    ok = ("its QR code reads back as the boleto's PIX code" if qr else "QR CODE NOT READABLE") + \
        (", its bar code as the boleto's 44 digits" if bar else ", BAR CODE NOT READABLE")
    print(f"   e-mail   {estagio.get(('email', bid), '?'):5} {msg['To']:<24} {msg['Subject']}")
    print(f"            charge sheet {pdf} ({ok})")
for linha in (pasta / "provider_requests.log").read_text().splitlines():
    body = json.loads(json.loads(linha)["body"])
    m = re.search(r"seu boleto \*(NF (\d+)/\d+)\* ([^.]*)", body["message"])
    print(f"   WhatsApp {estagio.get(('whatsapp', m.group(2)), '?'):5} {body['to']:<24} "
          f"Lembrete: boleto {m.group(1)} - {m.group(3)}")
EOF
echo "   summary for the service panel: $(cat "$DATA/lembretes_resumo.txt")"

MOTIVOS=$DATA/lembretes_motivos/motivos_Aurora_Materiais_$(date -d "+17 days" +%F).csv
echo
echo "== why each boleto was or was not reminded (kept for the day, opens in a spreadsheet):"
echo "   $MOTIVOS"
"$PY" - "$MOTIVOS" <<'EOF'
import csv, sys
with open(sys.argv[1], encoding="utf-8-sig", newline="") as f:
    rows = [(r["empresa"], r["boleto"], r["canal"], r["estagio"] or "-", r["codigo"], r["motivo"])
            for r in csv.DictReader(f, delimiter=";")]
rows.insert(0, ("emp", "boleto", "canal", "estagio", "codigo", "motivo"))
widths = [max(len(r[i]) for r in rows) for i in range(5)]
for r in rows:
    print("   " + "  ".join(v.ljust(w) for v, w in zip(r, widths)) + "  " + r[5])
EOF

cat <<EOF

== the demo ERP: $DB (Firebird on 127.0.0.1:3050, SYSDBA)
== everything else is under $DEMO
   programdata/          the data folder: clientes.json, ajustes.json, lock files
   certs/                sandbox CA, bank server and client certificates
   banks/                sandbox state and request logs of C6 and Inter
   runs/                 the output of both billing runs and of the reminder run
   lembretes/            mail catcher (mail/*.eml), provider_requests.log, the charge sheets (anexos/)
   programdata/Velmora/TervaneAgent/lembretes_motivos/  the reminder run's reasons (CSV)
   Run ./run demo again to start over.
EOF
