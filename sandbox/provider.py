#!/usr/bin/python3
"""A local stand-in for any WhatsApp provider reached by a configurable HTTP request.

Every request (method, path, query, headers, body) goes to the log before it is answered.
By default it answers 200 {"status": "queued", "id": ...}. It can be told to answer with a
given status and body, to hang without answering, or to send an endless answer. With --echo
its answer quotes what it received, as careless providers do in their errors: the path, the
query's values decoded, the headers other than the standard ones, and the body.

  provider.py --log FILE [--port N] [--cert PEM --key PEM]
              [--status N] [--answer TEXT | --echo] [--hang | --endless | --drop] [--delay S]

--drop keeps the request and closes the connection without answering.
"""
import json
import sys
import threading
from urllib.parse import parse_qsl

STANDARD = {"host", "user-agent", "accept", "content-type", "content-length", "expect"}

import http_standin


def main():
    p = http_standin.arguments(__doc__)
    p.add_argument("--status", type=int, default=200)
    p.add_argument("--answer")
    p.add_argument("--echo", action="store_true", help="answer with what was received")
    p.add_argument("--hang", action="store_true", help="never answer")
    p.add_argument("--endless", action="store_true", help="200 with a body that never ends")
    p.add_argument("--drop", action="store_true", help="close without answering")
    args = p.parse_args()
    count = {"n": 0}
    stop = threading.Event()

    class Provider(http_standin.Handler):
        def answer(self, entry):
            count["n"] += 1
            entry["status"] = args.status
            if args.echo:
                entry["answer"] = json.dumps({
                    "error": "recusado", "path": entry["path"],
                    "query": dict(parse_qsl(entry["query"])),
                    "headers": {k: v for k, v in entry["headers"].items()
                                if k.lower() not in STANDARD},
                    "body": entry["body"]})
            elif args.answer is not None:
                entry["answer"] = args.answer
            else:
                entry["answer"] = json.dumps({"status": "queued", "id": f"prov{count['n']}"})
            self.record(entry)
            if args.hang:
                stop.wait()
                return
            if args.drop:
                self.close_connection = True
                return
            if args.endless:
                self.send_response(200)
                self.send_header("Content-Type", "text/plain")
                self.end_headers()
                chunk = b"x" * 65536
                try:
                    while True:
                        self.wfile.write(chunk)
                except OSError:
                    return
            self.reply(args.status, entry["answer"])

    return http_standin.serve(args, Provider)


if __name__ == "__main__":
    sys.exit(main())
