#!/usr/bin/python3
"""A local stand-in for the maker's WhatsApp gateway API (POST /send-message).

Each request body is kept as <out>/<n>.body, bytes as received. The answer carries the
success marker {"success":true} unless told otherwise. Prints "ready <port>" once it listens.

  wa_gateway.py --out DIR [--port 7079] [--fail-first N] [--answer TEXT] [--delay S]

--fail-first N answers the first N requests with an error (no marker); --answer replaces
every answer's body (for answers that lack the exact marker); --delay holds each answer S
seconds after the message was kept.
"""
import argparse
import json
import sys
import time
from http.server import BaseHTTPRequestHandler, HTTPServer
from pathlib import Path

import http_standin


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--out", required=True)
    p.add_argument("--port", type=int, default=7079)
    p.add_argument("--fail-first", type=int, default=0)
    p.add_argument("--answer")
    p.add_argument("--delay", type=float, default=0)
    args = p.parse_args()
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    state = {"n": 0}

    class Handler(BaseHTTPRequestHandler):
        def do_POST(self):
            if self.path != "/send-message":
                return self.reply(404, {"success": False, "error": "not found"})
            length = int(self.headers.get("Content-Length", 0))
            body = self.rfile.read(length)
            if len(body) < length:
                return  # the sender went away mid-body: a real gateway sends nothing either
            state["n"] += 1
            (out / f"{state['n']:03d}.body").write_bytes(body)
            (out / f"{state['n']:03d}.type").write_text(self.headers.get("Content-Type", ""))
            if args.answer is not None:
                return self.reply(200, args.answer)
            if state["n"] <= args.fail_first:
                return self.reply(503, {"success": False, "error": f"falha {state['n']}"})
            try:
                to = json.loads(body)["to"]
            except (ValueError, KeyError, TypeError):
                return self.reply(400, {"success": False, "error": "json invalido"})
            self.reply(200, {"success": True, "to": to, "id": f"msg{state['n']}"})

        def reply(self, status, payload):
            text = payload if isinstance(payload, str) else json.dumps(payload,
                                                                       separators=(",", ":"))
            data = text.encode()
            time.sleep(args.delay)
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def log_message(self, fmt, *a):
            sys.stderr.write("wa_gateway: " + fmt % a + "\n")

    server = HTTPServer(("127.0.0.1", args.port), Handler)
    return http_standin.run(server)


if __name__ == "__main__":
    sys.exit(main())
