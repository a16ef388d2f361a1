#!/usr/bin/python3
"""A local SMTP relay stand-in (aiosmtpd) that keeps every message it accepts.

Each accepted message becomes <out>/<n>.eml (the data as received) and <n>.json (envelope
sender, recipients, the client's EHLO name, whether TLS was on, the login mechanism and
user). Prints "ready <port>" once it listens.

  smtp_server.py --out DIR [--port N] [--cert PEM --key PEM] [--user U --password P]
                 [--mechs CRAM-MD5,PLAIN,LOGIN] [--refuse-rcpt ADDR]... [--drop-at-quit]
                 [--echo-auth] [--data-delay S] [--quit-delay S] [--drop-in-data]
                 [--drop-after-data] [--smtputf8]
  smtp_server.py --out DIR --plain [--port N] [same timing options]

With --cert the server offers STARTTLS and requires it before AUTH and MAIL; with --user
it requires a login; with --echo-auth a refused login quotes what the client sent (its
base64 and the password), as relays that echo a refused command do. --plain is the maker's relay: plain SMTP that offers neither STARTTLS
nor AUTH and takes mail from anyone.

--data-delay holds the answer to the message S seconds after it was kept; --quit-delay holds
the answer to QUIT; --drop-in-data closes the connection once the client starts the message; --drop-after-data
keeps the message and closes the connection without answering;
--smtputf8 offers SMTPUTF8 (without it, a non-ASCII address is refused with 553).
"""
import argparse
import asyncio
import base64
import hmac
import json
import os
import ssl
import sys
from pathlib import Path

from aiosmtpd.smtp import MISSING, SMTP, AuthResult, LoginPassword

BUILTIN_MECHS = {"PLAIN", "LOGIN"}


class Handler:
    def __init__(self, args):
        self.args = args
        self.out = Path(args.out)
        self.out.mkdir(parents=True, exist_ok=True)
        self.count = len(list(self.out.glob("*.eml")))

    async def auth_CRAM__MD5(self, server, args):
        challenge = f"<{os.getpid()}.{id(server)}@sandbox>".encode()
        answer = await server.challenge_auth(challenge)
        if answer is MISSING:
            return AuthResult(success=False, handled=True)
        user, _, digest = answer.partition(b" ")
        expected = hmac.new((self.args.password or "").encode(), challenge, "md5").hexdigest()
        ok = user.decode() == self.args.user and hmac.compare_digest(digest.decode(), expected)
        server.session.mechanism = "CRAM-MD5"
        return AuthResult(success=ok, handled=False, auth_data=LoginPassword(user, b""))

    def authenticate(self, server, session, envelope, mechanism, auth_data):
        session.mechanism = mechanism
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login.decode() == self.args.user
              and auth_data.password.decode() == self.args.password)
        if not ok and self.args.echo_auth and isinstance(auth_data, LoginPassword):
            sent = (b"\0" + auth_data.login + b"\0" + auth_data.password
                    if mechanism == "PLAIN" else auth_data.password)
            return AuthResult(success=False, handled=False, message=(
                f"535 5.7.8 Authentication credentials invalid: {mechanism} "
                f"{base64.b64encode(sent).decode()} ({auth_data.password.decode()})"))
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if not address.isascii() and not envelope.smtp_utf8:
            return f"553 5.6.7 <{address}>: non-ASCII address without SMTPUTF8"
        if address in self.args.refuse_rcpt:
            return f"550 5.1.1 <{address}>: Recipient address rejected: User unknown"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = self.out / f"{self.count:03d}"
        base.with_suffix(".eml").write_bytes(envelope.original_content)
        meta = {
            "mail_from": envelope.mail_from,
            "mail_options": envelope.mail_options,
            "rcpt_tos": envelope.rcpt_tos,
            "ehlo": session.host_name,
            "tls": session.ssl is not None,
            "mechanism": getattr(session, "mechanism", None),
            "login": session.auth_data.login.decode() if session.auth_data else None,
        }
        base.with_suffix(".json").write_text(json.dumps(meta), encoding="utf-8")
        await asyncio.sleep(self.args.data_delay)
        if self.args.drop_after_data:
            server.transport.close()
            return "421 never sent"
        return f"250 2.0.0 Ok: queued as {self.count:03d}"


class Server(SMTP):
    drop_at_quit = False
    drop_in_data = False
    quit_delay = 0

    def _drop(self):
        self._handler_coroutine.cancel()
        self.transport.close()

    async def smtp_DATA(self, arg):
        if self.drop_in_data and self.envelope.rcpt_tos:
            await self.push("354 End data with <CR><LF>.<CR><LF>")
            await self._reader.read(64)
            return self._drop()
        await super().smtp_DATA(arg)

    async def smtp_QUIT(self, arg):
        if self.drop_at_quit:
            return self._drop()
        await asyncio.sleep(self.quit_delay)
        await super().smtp_QUIT(arg)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--out", required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--user")
    p.add_argument("--password")
    p.add_argument("--mechs", default="CRAM-MD5,PLAIN,LOGIN")
    p.add_argument("--refuse-rcpt", action="append", default=[])
    p.add_argument("--drop-at-quit", action="store_true")
    p.add_argument("--echo-auth", action="store_true")
    p.add_argument("--plain", action="store_true")
    p.add_argument("--data-delay", type=float, default=0)
    p.add_argument("--quit-delay", type=float, default=0)
    p.add_argument("--drop-in-data", action="store_true")
    p.add_argument("--drop-after-data", action="store_true")
    p.add_argument("--smtputf8", action="store_true")
    args = p.parse_args()
    if args.plain and (args.cert or args.user):
        p.error("--plain takes neither --cert nor --user")

    handler = Handler(args)
    offered = set() if args.plain else set(args.mechs.split(","))
    kwargs = {
        "hostname": "sandbox.smtp",
        "auth_exclude_mechanism": sorted((BUILTIN_MECHS | {"CRAM-MD5"}) - offered),
        "decode_data": False,
        "enable_SMTPUTF8": args.smtputf8,
    }
    if args.user:
        kwargs.update(authenticator=handler.authenticate, auth_required=True)
    if args.cert:
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(args.cert, args.key)
        kwargs.update(tls_context=ctx, require_starttls=True, auth_require_tls=True)
    else:
        # Plain: AUTH is only offered over TLS, which this relay never has.
        kwargs.update(auth_require_tls=args.plain)
    Server.drop_at_quit = args.drop_at_quit
    Server.drop_in_data = args.drop_in_data
    Server.quit_delay = args.quit_delay

    async def serve():
        loop = asyncio.get_running_loop()
        server = await loop.create_server(lambda: Server(handler, **kwargs), "127.0.0.1",
                                          args.port)
        print(f"ready {server.sockets[0].getsockname()[1]}", flush=True)
        await server.serve_forever()

    try:
        asyncio.run(serve())
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
