"""What the HTTP stand-ins share (Graph API, provider, gateway): a threaded HTTP(S) server
on 127.0.0.1, one JSON line per request in the log, "ready <port>" on standard output once
listening."""
import argparse
import json
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit


def arguments(description):
    p = argparse.ArgumentParser(description=description)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--log", required=True, help="one JSON line per request")
    p.add_argument("--cert", help="server certificate (PEM): serve HTTPS")
    p.add_argument("--key", help="its private key (PEM)")
    p.add_argument("--delay", type=float, default=0,
                   help="seconds between taking a request and answering it")
    return p


class Handler(BaseHTTPRequestHandler):
    """Reads each request whole and hands it to answer(entry) as a dict."""
    protocol_version = "HTTP/1.1"
    log_lock = threading.Lock()
    log_path = None
    delay = 0

    def _any(self):
        parts = urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        entry = {"method": self.command, "path": parts.path, "query": parts.query,
                 "headers": {k: v for k, v in self.headers.items()},
                 "body": body.decode("utf-8", errors="replace")}
        self.answer(entry)

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = _any

    def record(self, entry):
        with self.log_lock, open(self.log_path, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry, ensure_ascii=False) + "\n")

    def reply(self, status, payload, content_type="application/json", headers=None):
        text = payload if isinstance(payload, str) else json.dumps(payload)
        data = text.encode()
        time.sleep(self.delay)
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, fmt, *a):
        sys.stderr.write(f"{type(self).__name__}: " + fmt % a + "\n")


def serve(args, handler):
    handler.log_path = args.log
    handler.delay = args.delay
    server = ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    server.daemon_threads = True  # a request left hanging never holds the stand-in up
    if args.cert:
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(args.cert, args.key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    return run(server)


def run(server):
    """Says where it listens, then serves until interrupted."""
    print(f"ready {server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0
