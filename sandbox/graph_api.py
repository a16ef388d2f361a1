#!/usr/bin/python3
"""A local stand-in for Meta's WhatsApp Cloud API: POST /<version>/<phone id>/messages with a
template message, as Meta documents it.

It requires "Authorization: Bearer <token>" (401 with an OAuthException, code 190, when
missing or wrong), a JSON body with messaging_product "whatsapp", a "to" of digits, type
"template" and a template of name, language.code and body components of text parameters
(400, code 100, otherwise); a template that is not approved, or called with another
number of parameters, is refused as Meta refuses it (400, codes 132001 and 132000).
Accepted messages are answered 200 with a wamid. Every request goes to the log.

On request it refuses the messages to one number with a given error code, as Meta does
(--erro NUMBER=CODE, repeatable): the first --vezes N of them (every one when absent), with a
Retry-After header of --retry-after seconds when given.

  graph_api.py --log FILE --token T --phone-id ID --template NAME:LANG:NPARAMS...
               [--erro NUMBER=CODE...] [--vezes N] [--retry-after S]
               [--port N] [--cert PEM --key PEM]
"""
import json
import re
import sys
import threading

import http_standin


def erro(status, code, message, kind="OAuthException"):
    return status, {"error": {"message": message, "type": kind, "code": code,
                              "fbtrace_id": "AbCdEfStandIn"}}


# The codes --erro answers, with the status and message Meta gives them.
ERROS = {
    131026: (400, "(#131026) Message undeliverable"),
    132000: (400, "(#132000) Number of parameters does not match the expected number of params"),
    132001: (400, "(#132001) Template name does not exist in the translation"),
    132005: (400, "(#132005) Translated text too long"),
    132007: (400, "(#132007) Template Format Character Policy Violated"),
    132012: (400, "(#132012) Parameter format does not match format in the created template"),
    190: (401, "Error validating access token: Session has expired"),
    130429: (429, "(#130429) Rate limit hit"),
    131056: (400, "(#131056) (Business Account, Consumer Account) pair rate limit hit"),
    80007: (400, "(#80007) Rate limit issues"),
    131000: (500, "(#131000) Something went wrong"),
}


def erro_pedido(args, to):
    """The error asked for by --erro for this number, while --vezes lasts."""
    code = args.erros.get(to)
    if code is None:
        return None
    feitos = args.falhas.get(to, 0)
    if args.vezes is not None and feitos >= args.vezes:
        return None
    args.falhas[to] = feitos + 1
    status, message = ERROS.get(code, (400, f"(#{code}) Stand-in error"))
    return erro(status, code, message)


def check(args, entry):
    m = re.fullmatch(r"/(v\d+\.\d+)/([^/]+)/messages", entry["path"])
    if entry["method"] != "POST" or not m:
        return erro(400, 100, "Unsupported request - method type: " + entry["method"].lower())
    if entry["headers"].get("Authorization") != f"Bearer {args.token}":
        return erro(401, 190, "Invalid OAuth access token - Cannot parse access token")
    if m.group(2) != args.phone_id:
        return erro(400, 100, f"Unsupported post request. Object with ID '{m.group(2)}' does "
                    "not exist, cannot be loaded due to missing permissions, or does not "
                    "support this operation", "GraphMethodException")
    if not entry["headers"].get("Content-Type", "").startswith("application/json"):
        return erro(400, 100, "(#100) Invalid Content-Type")
    try:
        body = json.loads(entry["body"])
        tpl = body["template"]
        ok = (body["messaging_product"] == "whatsapp" and body["type"] == "template"
              and re.fullmatch(r"\d{8,15}", body["to"]) and isinstance(tpl["name"], str)
              and isinstance(tpl["language"]["code"], str))
        params = []
        for comp in tpl.get("components", []):
            if comp["type"] != "body":
                ok = False
            for prm in comp["parameters"]:
                ok = ok and prm["type"] == "text" and isinstance(prm["text"], str)
                params.append(prm["text"])
    except (ValueError, KeyError, TypeError):
        ok = False
    if not ok:
        return erro(400, 100, "(#100) Invalid parameter")
    approved = args.templates.get((tpl["name"], tpl["language"]["code"]))
    if approved is None:
        return erro(400, 132001, "(#132001) Template name does not exist in the translation")
    if approved != len(params):
        return erro(400, 132000, "(#132000) Number of parameters does not match the expected "
                    "number of params")
    pedido = erro_pedido(args, body["to"])
    if pedido:
        return pedido
    n = len(args.accepted) + 1
    args.accepted.append(n)
    return 200, {"messaging_product": "whatsapp",
                 "contacts": [{"input": body["to"], "wa_id": body["to"]}],
                 "messages": [{"id": f"wamid.standin{n:04d}", "message_status": "accepted"}]}


def main():
    p = http_standin.arguments(__doc__)
    p.add_argument("--token", required=True)
    p.add_argument("--phone-id", required=True)
    p.add_argument("--template", action="append", default=[], help="NAME:LANG:NPARAMS")
    p.add_argument("--erro", action="append", default=[], help="NUMBER=CODE")
    p.add_argument("--vezes", type=int)
    p.add_argument("--retry-after")
    args = p.parse_args()
    args.erros = {}
    for e in args.erro:
        to, code = e.split("=")
        args.erros[to] = int(code)
    args.falhas = {}
    args.templates = {}
    for t in args.template:
        name, lang, n = t.rsplit(":", 2)
        args.templates[(name, lang)] = int(n)
    args.accepted = []
    lock = threading.Lock()

    class Graph(http_standin.Handler):
        def answer(self, entry):
            with lock:
                status, payload = check(args, entry)
            entry["status"] = status
            self.record(entry)
            headers = {}
            if status != 200 and args.retry_after is not None:
                headers["Retry-After"] = args.retry_after
            self.reply(status, payload, headers=headers)

    return http_standin.serve(args, Graph)


if __name__ == "__main__":
    sys.exit(main())
