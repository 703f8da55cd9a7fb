"""A real SMTP server on loopback for the mail tests, on top of aiosmtpd.

Prints "PORT <n>" once it listens on 127.0.0.1 (a free port), then serves until killed. Every
message received is stored in OUT as <n>.eml (the data as received) and <n>.env (the envelope:
sender on the first line, one recipient per line after it).

Behaviour by the addresses a test sends: a recipient containing "reject" is refused with 550, a
sender containing "refuse" with 554. Modes of misbehaviour (--mode) replace the server with a
scripted one: "close-mid-data" hangs up in the middle of the message, "long-greeting" greets with
a line of 100000 characters, "silent" accepts the connection and never says a word.
"""
import argparse
import asyncio
import os
import ssl
import subprocess
import sys
import threading

from aiosmtpd.smtp import SMTP, AuthResult


def make_certificate(folder):
    cert = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
         "-days", "1", "-keyout", key, "-out", cert],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    return context


class Store:
    def __init__(self, out):
        self.out = out
        self.count = 0

    async def handle_MAIL(self, server, session, envelope, address, options):
        if "refuse" in address:
            return "554 5.7.1 Sender refused"
        envelope.mail_from = address
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, options):
        if "reject" in address:
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.out, "%03d" % self.count)
        with open(base + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".env", "w") as f:
            f.write("\n".join([envelope.mail_from] + envelope.rcpt_tos) + "\n")
        os.rename(base + ".eml.tmp", base + ".eml")
        return "250 2.0.0 Message accepted"


class Scripted(asyncio.Protocol):
    """A server that misbehaves as its mode says."""

    def __init__(self, mode):
        self.mode = mode
        self.buffer = b""
        self.in_data = False

    def connection_made(self, transport):
        self.transport = transport
        if self.mode == "long-greeting":
            transport.write(b"220 " + b"x" * 100000 + b"\r\n")
        elif self.mode == "close-mid-data":
            transport.write(b"220 scripted ESMTP\r\n")

    def data_received(self, data):
        if self.mode != "close-mid-data":
            return
        if self.in_data:
            self.transport.close()  # hang up with the message half sent
            return
        self.buffer += data
        while b"\r\n" in self.buffer:
            line, self.buffer = self.buffer.split(b"\r\n", 1)
            verb = line[:4].upper()
            if verb == b"DATA":
                self.in_data = True
                self.transport.write(b"354 go ahead\r\n")
            elif verb == b"QUIT":
                self.transport.write(b"221 bye\r\n")
                self.transport.close()
            else:
                self.transport.write(b"250 OK\r\n")


def exit_with_parent():
    """The test holds our standard input open; when it ends, however it ends, so do we."""
    sys.stdin.read()
    os._exit(0)


async def main():
    threading.Thread(target=exit_with_parent, daemon=True).start()
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--security", choices=["none", "starttls", "tls"], default="none")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--mode", default="serve")
    args = parser.parse_args()

    loop = asyncio.get_running_loop()
    if args.mode != "serve":
        server = await loop.create_server(lambda: Scripted(args.mode), "127.0.0.1", 0)
    else:
        context = make_certificate(args.out) if args.security != "none" else None
        store = Store(args.out)
        kwargs = {"hostname": "peer.test", "data_size_limit": 64 * 1024 * 1024}
        if args.user:
            def authenticate(server, session, envelope, mechanism, auth_data):
                ok = auth_data.login.decode() == args.user and auth_data.password.decode() == args.password
                return AuthResult(success=ok)
            kwargs.update(authenticator=authenticate, auth_required=True,
                          auth_require_tls=args.security != "tls")
        if args.security == "starttls":
            kwargs.update(tls_context=context, require_starttls=True)
        server = await loop.create_server(
            lambda: SMTP(store, **kwargs), "127.0.0.1", 0,
            ssl=context if args.security == "tls" else None)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    await asyncio.Event().wait()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
