#!/usr/bin/python3
"""Local stand-in for the billing APIs of C6 Bank and Banco Inter.

HTTPS on 127.0.0.1 that requires a client certificate signed by the sandbox CA (made by
sandbox/make_certs.sh). Charges live in a small JSON state file; every request is appended
to a JSON-lines log, with the number of requests in flight when it came ("in_flight").
Python standard library only.

    bank_sandbox.py --bank c6|inter --certs DIR [--port N] [--control-port N]
                    [--port-file FILE] [--state FILE] [--log FILE]
                    [--polls N] [--pending-status 404|200] [--page-size N]
                    [--rate-limits] [--latency S] [--apis DIR] [--exit-with-parent]

Every request is checked against the banks' published API descriptions (the OpenAPI files
in sandbox/contracts, or --apis): a body, form or query the real bank would refuse
gets 400 naming the field. C6 keeps each external_reference_id once (a second create is
refused); Inter refuses a create with the seuNumero, valorNominal, dataVencimento and
cpfCnpj of one made in the last 30 minutes. C6 refuses a due date before today (the
setting "today" moves the stand-in's day). With --rate-limits (or the setting
"rate_limits": {"token": N, "api": N}, calls per minute) the published limits answer 429
with Retry-After. With --latency (or the setting "latency", seconds) every answer of the
bank leaves that long after its request came, as over a real network; requests in flight
together wait side by side.

Port 0 picks a free port. Once both ports listen, the port file receives
{"port": N, "control_port": N, "pid": N} and one line is printed saying where they are.

Control interface: plain HTTP on 127.0.0.1:<control port>, JSON bodies, JSON answers.
    GET  /requests      every request so far, as in the log
    GET  /state         charges, tokens and settings
    POST /reset         forget charges, tokens, queued answers and the request log
    POST /config        {"polls": N, "pending_status": 404, "page_size": N,
                         "today": "YYYY-MM-DD" | null, "rate_limits": {...} | null,
                         "latency": S, "claimed_pages": N | null, "ignored_query": [...]}
                        polls: detail requests an Inter charge answers as still being
                        registered (pending_status 404, or 200 without nossoNumero);
                        page_size: C6's default page size of the paid list;
                        claimed_pages: every list answer claims that many pages, and a page
                        past the real ones repeats the last of them (a bank that ignores the
                        page asked for); ignored_query: list query fields left unapplied
    POST /script        {"path": "/v1/auth/", "method": "POST", "status": 500,
                         "body": "text" | {...}, "body_b64": "...", "delay": 0,
                         "hang": false, "times": 1, "headers": {"Retry-After": "1"}}
                        the next `times` requests whose path matches (a trailing "*"
                        matches a prefix) get this answer instead of the bank's (with
                        "process": true the bank does the work first, so the charge exists
                        and only its answer is lost or replaced; with "pass": true its own
                        answer comes after `delay`; "after": N lets N matches by first):
                        a chosen
                        status and body, malformed JSON (any body text), an answer after
                        `delay` seconds, or with "hang" no answer at all (the connection
                        is held `delay` seconds, 120 by default, then closed)
    POST /refuse-token  {"status": 401, "body": ...}  the next token request is refused
    POST /charges       a charge or a list of charges, stored as given (C6: the charge
                        object of the lists; Inter: {"cobranca": {...}, "boleto": {...},
                        "pix": {...}}); answers their ids
    POST /pay           {"id" | "ref": ..., "amount": "50.00", "date": "YYYY-MM-DD"} or,
                        for C6, {"id" | "ref": ..., "payments": [{"amount": ...,
                        "payment_date": ..., "credit_date": ...}]}: marks a charge paid
    POST /ready         {"codigoSolicitacao": ...} (or {} for all): Inter charges get
                        their numbers now
"""
import argparse
import base64
import json
import os
import signal
import ssl
import sys
import threading
import time
import uuid
from datetime import datetime
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import parse_qsl, unquote, urlsplit

import boleto_linha
from contrato import Contrato, default_folder

JSON = "application/json"
DUPLICATE_WINDOW = 30 * 60  # Inter's idempotency key lasts 30 minutes
PUBLISHED_LIMITS = {"c6": {"token": 60, "api": 600}, "inter": {"token": 5, "api": 10}}


def now_iso():
    return datetime.now().isoformat(timespec="seconds")


def today():
    return datetime.now().date().isoformat()


def valid_evp(key):
    """A random PIX key; C6 makes the charge without PIX for any other key."""
    try:
        return isinstance(key, str) and len(key) == 36 and bool(uuid.UUID(key))
    except ValueError:
        return False


def published_amount(v):
    """Amounts the way the lists publish them: text with two decimals."""
    return f"{v:.2f}" if is_number(v) else v


def is_number(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def is_date(v):
    try:
        return isinstance(v, str) and len(v) == 10 and bool(datetime.strptime(v, "%Y-%m-%d"))
    except ValueError:
        return False


def in_window(date, start, end):
    if not date:
        return True
    d = str(date)[:10]
    return (not start or d >= start) and (not end or d <= end)


def public(obj):
    """A stored object without the stand-in's own bookkeeping keys."""
    if isinstance(obj, dict):
        return {k: public(v) for k, v in obj.items() if not k.startswith("_")}
    if isinstance(obj, list):
        return [public(v) for v in obj]
    return obj


class Problem(Exception):
    """An answer other than success, raised from a route."""

    def __init__(self, status, body):
        super().__init__(status)
        self.status, self.body = status, body


def require(cond, errors, message):
    if not cond:
        errors.append(message)


class Sandbox:
    def __init__(self, args):
        self.bank = args.bank
        self.name = "C6" if self.bank == "c6" else "Inter"
        self.state_file = Path(args.state)
        self.log_file = Path(args.log)
        self.lock = threading.Lock()
        self.scripts = []
        self.requests = []
        self.contract = Contrato(args.apis or default_folder(), self.bank)
        self.calls = {"token": [], "api": []}  # monotonic times inside the last minute
        self.in_flight = 0
        self.indexes = {}  # find()'s, per key
        self.state = {"seq": 0, "tokens": [], "charges": [],
                      "config": {"polls": args.polls, "pending_status": args.pending_status,
                                 "page_size": args.page_size, "today": None,
                                 "rate_limits": PUBLISHED_LIMITS[self.bank]
                                 if args.rate_limits else None,
                                 "latency": args.latency, "claimed_pages": None,
                                 "ignored_query": []}}
        if self.state_file.exists() and self.state_file.stat().st_size:
            self.state.update(json.loads(self.state_file.read_text(encoding="utf-8")))
        self.dirty = threading.Event()
        self.flush()
        threading.Thread(target=self._writer, daemon=True).start()

    # -- persistence and the request log ------------------------------------------------

    def save(self):
        """The file follows within 0.2 s: writing all charges on every request made long runs
        (thousands of charges) quadratic."""
        self.dirty.set()

    def _writer(self):
        while True:
            self.dirty.wait()
            time.sleep(0.2)
            self.dirty.clear()
            try:
                self.flush()
            except RuntimeError:  # state changed while being written; the next pass catches up
                self.dirty.set()

    def flush(self):
        text = json.dumps(self.state, indent=1, ensure_ascii=False)
        tmp = self.state_file.with_suffix(".tmp")
        tmp.write_text(text, encoding="utf-8")
        os.replace(tmp, self.state_file)

    def record(self, entry):
        with self.lock:
            self.requests.append(entry)
            with self.log_file.open("a", encoding="utf-8") as f:
                f.write(json.dumps(entry, ensure_ascii=False) + "\n")

    def next_seq(self):
        self.state["seq"] += 1
        return self.state["seq"]

    # -- the bank side --------------------------------------------------------------------

    def take_script(self, method, path):
        with self.lock:
            for s in self.scripts:
                want = s.get("path", "*")
                hit = path.startswith(want[:-1]) if want.endswith("*") else path == want
                if hit and s.get("method", method).upper() == method:
                    if s.get("after", 0) > 0:  # lets this many matching requests pass first
                        s["after"] -= 1
                        continue
                    s["times"] = s.get("times", 1) - 1
                    if s["times"] <= 0:
                        self.scripts.remove(s)
                    return s
        return None

    def handle(self, req):
        url = urlsplit(req.path)
        length = int(req.headers.get("Content-Length") or 0)
        raw = req.rfile.read(length) if length else b""
        entry = {"time": now_iso(), "method": req.command, "path": url.path,
                 "query": url.query, "headers": dict(req.headers.items()),
                 "body": raw.decode("utf-8", "replace"), "client": req.client_cn,
                 "resumed": req.resumed}
        with self.lock:
            self.in_flight += 1
            entry["in_flight"] = self.in_flight  # this one and those still being answered
        try:
            self.answer(req, url, raw, entry)
        finally:
            with self.lock:
                self.in_flight -= 1

    def answer(self, req, url, raw, entry):
        delay, hang, headers = 0, False, {}
        script = self.take_script(req.command, url.path)
        limited = None if script else self.rate_limited(url.path)
        if limited:
            status, body = 429, json.dumps({"title": "Too Many Requests", "status": 429})
            headers = {"Retry-After": str(limited)}
        elif script and script.get("pass"):  # the bank's own answer, only later
            try:
                with self.lock:
                    status, body = self.route(req.command, url.path, dict(parse_qsl(url.query)),
                                              req.headers, raw)
            except Problem as p:
                status, body = p.status, p.body
            body = json.dumps(body, ensure_ascii=False)
            delay = float(script.get("delay", 0))
        elif script:
            if script.get("process"):  # the bank does the work; only its answer is replaced
                try:
                    with self.lock:
                        self.route(req.command, url.path, dict(parse_qsl(url.query)),
                                   req.headers, raw)
                except Problem:
                    pass
            status = int(script.get("status", 200))
            if "body_b64" in script:
                body = base64.b64decode(script["body_b64"])
            else:
                body = script.get("body", "")
                body = body if isinstance(body, str) else json.dumps(body)
            hang = bool(script.get("hang"))
            headers = dict(script.get("headers") or {})
            delay = float(script.get("delay", 120 if hang else 0))
        else:
            try:
                with self.lock:
                    status, body = self.route(req.command, url.path,
                                              dict(parse_qsl(url.query)), req.headers, raw)
            except Problem as p:
                status, body = p.status, p.body
            body = json.dumps(body, ensure_ascii=False)
        entry["status"] = None if hang else status
        if delay:
            entry["delay"] = delay
        self.record(entry)
        delay += float(self.state["config"].get("latency") or 0)
        if delay:
            time.sleep(delay)
        if hang:
            req.close_connection = True
            return
        data = body if isinstance(body, bytes) else body.encode("utf-8")
        req.send_response(status)
        req.send_header("Content-Type", JSON)
        req.send_header("Content-Length", str(len(data)))
        for k, v in headers.items():
            req.send_header(k, str(v))
        req.end_headers()
        req.wfile.write(data)

    def rate_limited(self, path):
        """Seconds to wait when this call would pass the per-minute limit, else None."""
        limits = self.state["config"].get("rate_limits")
        if not limits:
            return None
        kind = "token" if path in ("/v1/auth/", "/oauth/v2/token") else "api"
        with self.lock:
            now = time.monotonic()
            calls = self.calls[kind] = [t for t in self.calls[kind] if now - t < 60]
            if len(calls) >= int(limits[kind]):
                return max(1, int(60 - (now - calls[0]) + 0.999))
            calls.append(now)
        return None

    def today(self):
        return self.state["config"].get("today") or today()

    def refuse(self, errors):
        if self.bank == "c6":
            raise Problem(400, {"message": "invalid request", "details": errors})
        raise Problem(400, {"title": "Requisicao invalida", "status": 400,
                            "violacoes": [{"propriedade": e.split(":", 1)[0],
                                           "razao": e.split(": ", 1)[-1]} for e in errors]})

    def route(self, method, path, query, headers, raw):
        token_path = "/v1/auth/" if self.bank == "c6" else "/oauth/v2/token"
        if path == token_path:
            if method != "POST":
                raise Problem(405, {"message": "method not allowed"})
            return self.token(headers, raw)
        auth = headers.get("Authorization", "")
        if not auth.startswith("Bearer ") or auth[7:] not in self.state["tokens"]:
            raise Problem(401, {"message": "invalid or missing bearer token"})
        base = "/v2/bank_slips" if self.bank == "c6" else "/cobranca/v3/cobrancas"
        if path == base and method == "POST":
            return self.create(self.json_body(headers, raw))
        if path == base and method == "GET":
            errors = self.contract.query("/v2/bank_slips" if self.bank == "c6" else "/cobrancas",
                                         query)
            if errors:
                self.refuse(errors)
            return 200, self.list(query)
        if path.startswith(base + "/") and method == "GET":
            ident = unquote(path[len(base) + 1:])
            if self.bank == "c6":
                errors = self.contract.path_parameter("/v2/bank_slips/{external_reference_id}",
                                                      ident)
                if errors:
                    self.refuse(errors)
            return 200, self.detail(ident)
        raise Problem(404, {"message": f"no route {method} {path}"})

    @staticmethod
    def json_body(headers, raw):  # noqa: D401
        if headers.get("Content-Type", "") != JSON:
            raise Problem(415, {"message": "Content-Type must be application/json"})
        try:
            return json.loads(raw.decode("utf-8"))
        except ValueError as e:
            raise Problem(400, {"message": f"invalid JSON: {e}"})

    def token(self, headers, raw):
        if headers.get("Content-Type", "") != "application/x-www-form-urlencoded":
            raise Problem(415, {"error": "unsupported_media_type"})
        form = dict(parse_qsl(raw.decode("utf-8"), keep_blank_values=True))
        errors = self.contract.token(form)
        if (form.get("grant_type") != "client_credentials" or not form.get("client_id")
                or not form.get("client_secret")):
            errors.append("client_id, client_secret, grant_type client_credentials")
        if errors:
            raise Problem(400, {"error": "invalid_request", "error_description": errors})
        tok = f"{self.bank}-tok-{uuid.uuid4().hex}"
        self.state["tokens"].append(tok)
        self.save()
        answer = {"access_token": tok, "token_type": "Bearer",
                  "expires_in": 600 if self.bank == "c6" else 3600}
        if self.bank == "inter":
            answer["scope"] = form.get("scope", "")
        return 200, answer

    def find(self, key, value):
        """The first charge whose `key` is `value`, through an index per key: a scan per look-up
        made a run over thousands of charges quadratic. Charges are only ever appended (or all
        replaced), and the keys looked up never change."""
        charges = self.state["charges"]
        mark = self.indexes.get(key)  # [the list indexed, how much of it, value -> charge]
        if mark is None or mark[0] is not charges or mark[1] > len(charges):
            mark = self.indexes[key] = [charges, 0, {}]
        for c in charges[mark[1]:]:
            obj = c if self.bank == "c6" else c.get("cobranca", {})
            try:
                mark[2].setdefault(obj.get(key), c)
            except TypeError:  # a value no look-up can ask for
                pass
        mark[1] = len(charges)
        return mark[2].get(value)

    def detail(self, ident):
        if self.bank == "c6":  # keyed by the integrator's reference
            c = self.find("external_reference_id", ident)
            if c is None:
                raise Problem(404, {"message": "bank slip not found"})
            return public(c)
        c = self.find("codigoSolicitacao", ident)
        if c is None:
            raise Problem(404, {"title": "Cobranca nao encontrada"})
        if c.get("_polls", 0) > 0:
            c["_polls"] -= 1
            self.save()
            if int(self.state["config"]["pending_status"]) != 200:
                raise Problem(int(self.state["config"]["pending_status"]),
                              {"title": "Cobranca em processamento"})
            pending = public(c)
            pending["cobranca"]["situacao"] = "EM_PROCESSAMENTO"
            pending.pop("boleto", None)  # published: absent while registering
            pending.pop("pix", None)
            return pending
        return public(c)

    def page_of(self, items, page, size):
        total = max(1, (len(items) + size - 1) // size)  # published minimum 1
        claimed = self.state["config"].get("claimed_pages")
        if claimed:
            return items[min(page, total - 1) * size:][:size], int(claimed)
        return items[page * size:(page + 1) * size], total

    def list(self, q):
        q = {k: v for k, v in q.items() if k not in self.state["config"].get("ignored_query", [])}

        def number(key, default):
            try:
                return max(0, int(q.get(key, default)))
            except ValueError:
                raise Problem(400, {"message": f"{key} must be a number"})

        if self.bank == "c6":
            ranges = [(q.get(f"{k}_from"), q.get(f"{k}_to"))
                      for k in ("payment_date", "due_date", "credit_date")]
            ranges = [r for r in ranges if r[0] and r[1]]
            if not ranges:
                self.refuse(["payment_date_from/payment_date_to: informe um intervalo de datas"])
            for start, end in ranges:
                if (datetime.fromisoformat(end) - datetime.fromisoformat(start)).days > 60:
                    self.refuse([f"{start}..{end}: intervalo maximo de 60 dias"])
            rows = [c for c in self.state["charges"]
                    if (not q.get("status") or c.get("status") == q["status"])
                    and in_window(self.c6_paid_date(c), q.get("payment_date_from"),
                                  q.get("payment_date_to"))]
            page, size = number("page", 0), max(1, number("size",
                                                          self.state["config"]["page_size"]))
            content, total = self.page_of(rows, page, size)
            return {"content": public(content), "page": page, "size": size,
                    "total_pages": total, "total_elements": len(rows)}
        by = {"VENCIMENTO": "dataVencimento", "PAGAMENTO": "dataSituacao"}.get(
            q.get("filtrarDataPor", "EMISSAO"), "dataEmissao")
        rows = [c for c in self.state["charges"]
                if in_window(c["cobranca"].get(by), q.get("dataInicial"), q.get("dataFinal"))
                and (not q.get("situacao") or c["cobranca"].get("situacao") == q["situacao"])
                and (not q.get("seuNumero") or c["cobranca"].get("seuNumero") == q["seuNumero"])]
        page = number("paginacao.paginaAtual", 0)
        size = max(1, number("paginacao.itensPorPagina", 100))
        content, total = self.page_of(rows, page, size)
        content = public(content)
        for item in content:  # the list publishes its amounts as text
            cob = item.get("cobranca", {})
            for key in ("valorNominal", "valorTotalRecebido"):
                if key in cob:
                    cob[key] = published_amount(cob[key])
        return {"totalPaginas": total, "totalElementos": len(rows),
                "primeiraPagina": page == 0, "ultimaPagina": page >= total - 1,
                "tamanhoPagina": size, "numeroDeElementos": len(content),
                "cobrancas": content}

    @staticmethod
    def c6_paid_date(c):
        pays = c.get("payments") or []
        if pays:
            return pays[-1].get("payment_date") or pays[-1].get("credit_date")
        return c.get("payment_date") or c.get("paid_at")

    def create(self, body):
        if not isinstance(body, dict):
            raise Problem(400, {"message": "body must be an object"})
        return (self.create_c6 if self.bank == "c6" else self.create_inter)(body)

    def create_c6(self, b):
        errors = self.contract.create(b)
        if is_date(b.get("due_date")) and b["due_date"] < self.today():
            errors.append("due_date: deve ser igual ou posterior a data atual")
        if errors:
            self.refuse(errors)
        ref = b.get("external_reference_id")
        if ref is not None and self.find("external_reference_id", ref) is not None:
            raise Problem(400, {"message": "external_reference_id already used",
                                "details": ["external_reference_id: nao pode ser reutilizado"]})
        payer, pm = b["payer"], b["payment_method"]
        slip, pix = pm["bank_slip"], pm.get("pix")
        seq = self.next_seq()
        cents = round(b["amount"] * 100)
        our = f"{seq:010d}"
        due = datetime.strptime(b["due_date"], "%Y-%m-%d").date()
        bar = boleto_linha.barras("336", cents, f"00000{our}0000000000", due)
        # As C6 publishes it: grouped, three blanks between the groups.
        line = boleto_linha.agrupada(boleto_linha.linha(bar), "   ")
        answer_pm = {"bank_slip": {"our_number": our, "digitable_line": line, "bar_code": bar,
                                   "billing_scheme": slip["billing_scheme"]}}
        answer_pm["pix"] = {}  # published: always there, empty without a valid key
        if pix is not None and valid_evp(pix.get("key")):
            answer_pm["pix"] = {"key": pix["key"],
                                "qr_code": f"00020126580014br.gov.bcb.pix0136{pix['key']}"
                                           f"5204000053039865802BR5907SANDBOX6304{seq:04X}"}
        charge = {"id": f"c6-{uuid.uuid4().hex[:20]}", "external_reference_id": ref,
                  "amount": b["amount"], "due_date": b["due_date"], "status": "CREATED",
                  "description": b["description"], "payer": payer,
                  "payment_method": answer_pm, "payments": [], "created_at": now_iso()}
        self.state["charges"].append(charge)
        self.save()
        return 201, public(charge)

    def create_inter(self, b):
        errors = self.contract.create(b)
        if errors:
            self.refuse(errors)
        p = b["pagador"]
        ref = b["seuNumero"]
        key = [ref, b["valorNominal"], b["dataVencimento"], p["cpfCnpj"]]
        now = time.time()
        for c in self.state["charges"]:
            if c.get("_key") == key and now - c.get("_created", 0) < DUPLICATE_WINDOW:
                raise Problem(400, {"title": "Requisicao invalida", "status": 400,
                                    "detail": "Cobranca duplicada: ja existe uma cobranca com "
                                              "esses dados emitida nos ultimos 30 minutos",
                                    "violacoes": [{"propriedade": "seuNumero",
                                                   "razao": "cobranca duplicada"}]})
        seq = self.next_seq()
        cod = str(uuid.uuid4())
        cents = round(b["valorNominal"] * 100)
        due = datetime.strptime(b["dataVencimento"], "%Y-%m-%d").date()
        bar = boleto_linha.barras("077", cents, f"0001112{seq:011d}0000000", due)
        charge = {"cobranca": {"codigoSolicitacao": cod, "id": cod, "identificador": str(seq),
                               "tipoCobranca": "SIMPLES", "seuNumero": ref,
                               "dataEmissao": today(), "dataVencimento": b["dataVencimento"],
                               "valorNominal": b["valorNominal"], "situacao": "A_RECEBER",
                               "dataSituacao": today(), "pagador": p},
                  "boleto": {"nossoNumero": f"{seq:011d}", "codigoBarras": bar,
                             "linhaDigitavel": boleto_linha.linha(bar)},
                  "pix": {"txid": uuid.uuid4().hex,
                          "pixCopiaECola": f"00020101021226900014br.gov.bcb.pix2568sandbox"
                                           f"/{cod}5204000053039865802BR6304{seq:04X}"},
                  "_polls": int(self.state["config"]["polls"]), "_key": key, "_created": now}
        self.state["charges"].append(charge)
        self.save()
        return 200, {"codigoSolicitacao": cod}

    # -- the control side -----------------------------------------------------------------

    def control(self, method, path, payload):
        with self.lock:
            if method == "GET" and path == "/requests":
                return list(self.requests)
            if method == "GET" and path == "/state":
                return self.state
            if method != "POST":
                raise Problem(404, {"message": "unknown control"})
            if path == "/reset":
                self.state.update(seq=0, tokens=[], charges=[])
                self.scripts.clear()
                self.requests.clear()
                self.log_file.write_text("", encoding="utf-8")
            elif path == "/config":
                self.state["config"].update(payload)
            elif path == "/script":
                self.scripts.append(dict(payload))
            elif path == "/refuse-token":
                self.scripts.append({"path": "/v1/auth/" if self.bank == "c6"
                                     else "/oauth/v2/token", "method": "POST",
                                     "status": payload.get("status", 401),
                                     "body": payload.get("body", {"error": "invalid_client"})})
            elif path == "/charges":
                items = payload if isinstance(payload, list) else [payload]
                self.state["charges"].extend(items)
                self.save()
                return [c.get("id") if self.bank == "c6"
                        else c.get("cobranca", {}).get("codigoSolicitacao") for c in items]
            elif path == "/pay":
                return self.pay(payload)
            elif path == "/ready":
                for c in self.state["charges"]:
                    if payload.get("codigoSolicitacao") in (None, c["cobranca"].get(
                            "codigoSolicitacao")):
                        c["_polls"] = 0
            else:
                raise Problem(404, {"message": "unknown control"})
            self.save()
            return {"ok": True}

    def pay(self, p):
        if self.bank == "c6":
            c = self.find("id", p["id"]) if "id" in p else self.find(
                "external_reference_id", p.get("ref"))
        else:
            c = self.find("codigoSolicitacao", p["id"]) if "id" in p else self.find(
                "seuNumero", p.get("ref"))
        if c is None:
            raise Problem(404, {"message": "charge not found"})
        date = p.get("date") or today()
        if self.bank == "c6":
            c["status"] = "PAID"
            c["payments"] = p.get("payments") or [
                {"amount": p.get("amount", f"{c['amount']:.2f}"), "payment_date": date,
                 "credit_date": date}]
            for pay in c["payments"]:  # the published required fields
                pay.setdefault("external_payment_id", f"PAY{self.next_seq():023d}")
                pay.setdefault("payment_type", "BANK_SLIP")
        else:
            c["cobranca"].update(situacao="RECEBIDO", dataSituacao=date,
                                 valorTotalRecebido=p.get("amount",
                                                          c["cobranca"]["valorNominal"]))
        self.save()
        return public(c)


class BankHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True  # headers and body leave at once, no delayed-ACK stall

    def setup(self):
        super().setup()
        cert = self.connection.getpeercert() or {}
        names = [v for rdn in cert.get("subject", ()) for k, v in rdn if k == "commonName"]
        self.client_cn = names[0] if names else ""
        self.resumed = self.connection.session_reused  # the TLS session of an earlier one

    def handle_any(self):
        self.server.sandbox.handle(self)

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = handle_any

    def log_message(self, *args):
        pass


class ControlHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b""
        try:
            payload = json.loads(raw.decode("utf-8")) if raw.strip() else {}
            status, body = 200, self.server.sandbox.control(self.command, self.path, payload)
        except Problem as p:
            status, body = p.status, p.body
        except (ValueError, KeyError, TypeError) as e:
            status, body = 400, {"message": f"bad control request: {e!r}"}
        data = json.dumps(body, ensure_ascii=False).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", JSON)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    do_GET = do_POST = handle_any

    def log_message(self, *args):
        pass


class TlsServer(ThreadingHTTPServer):
    """Mutual TLS; the handshake runs on the connection's own thread."""
    daemon_threads = True

    def finish_request(self, request, client_address):
        request.settimeout(30)
        try:
            tls = self.tls.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as e:
            self.sandbox.record({"time": now_iso(), "event": "handshake refused",
                                 "error": str(e)})
            return
        try:
            self.RequestHandlerClass(tls, client_address, self)
        finally:
            tls.close()


def watch_parent(parent, sandbox):
    while os.getppid() == parent:
        time.sleep(0.5)
    sandbox.flush()
    os._exit(0)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bank", choices=("c6", "inter"), required=True)
    ap.add_argument("--certs", required=True, help="folder made by make_certs.sh")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--control-port", type=int, default=0)
    ap.add_argument("--port-file")
    ap.add_argument("--state", help="state file (default: <bank>_state.json here)")
    ap.add_argument("--log", help="request log (default: <bank>_requests.log here)")
    ap.add_argument("--polls", type=int, default=1,
                    help="Inter: detail requests answered as still registering")
    ap.add_argument("--pending-status", type=int, default=404)
    ap.add_argument("--page-size", type=int, default=20, help="C6 paid list page size")
    ap.add_argument("--rate-limits", action="store_true",
                    help="answer 429 beyond the published calls per minute")
    ap.add_argument("--latency", type=float, default=0,
                    help="seconds every answer of the bank takes")
    ap.add_argument("--apis", help="folder of the published API descriptions")
    ap.add_argument("--exit-with-parent", action="store_true",
                    help="stop when the process that started this one ends")
    args = ap.parse_args()
    args.state = args.state or f"{args.bank}_state.json"
    args.log = args.log or f"{args.bank}_requests.log"

    sandbox = Sandbox(args)
    certs = Path(args.certs)
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(certs / "server.crt", certs / "server.key")
    tls.load_verify_locations(certs / "ca.crt")
    tls.verify_mode = ssl.CERT_REQUIRED

    bank = TlsServer(("127.0.0.1", args.port), BankHandler)
    bank.tls, bank.sandbox = tls, sandbox
    control = ThreadingHTTPServer(("127.0.0.1", args.control_port), ControlHandler)
    control.daemon_threads = True
    control.sandbox = sandbox
    threading.Thread(target=control.serve_forever, daemon=True).start()

    port, cport = bank.server_address[1], control.server_address[1]
    if args.port_file:
        tmp = Path(args.port_file + ".tmp")
        tmp.write_text(json.dumps({"port": port, "control_port": cport, "pid": os.getpid()}))
        os.replace(tmp, args.port_file)
    print(f"{sandbox.name} sandbox on https://127.0.0.1:{port} "
          f"(control http://127.0.0.1:{cport}, log {args.log})", flush=True)
    if args.exit_with_parent:
        threading.Thread(target=watch_parent, args=(os.getppid(), sandbox), daemon=True).start()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        bank.serve_forever()
    except (KeyboardInterrupt, SystemExit):
        pass
    sandbox.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
