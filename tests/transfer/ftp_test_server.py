#!/usr/bin/env python3
"""A throw-away FTP server for the transfer tests, on 127.0.0.1 only.

Usage: ftp_test_server.py --user NAME:PASSWORD:PERMISSIONS:HOME [--user ...]
                          [--stalling-user NAME] [--dropping-user NAME]
                          [--truncating-user NAME] [--flaky-user NAME]
                          [--refuse NAME PATTERN REPLY]
                          [--tls CERTIFICATE KEY] [--command-log FILE]
                          [--tls-log FILE]

Listens on a free port and prints "PORT <n>" on its first output line.
Exits when its standard input closes, so it never outlives the test that started it.
Permissions are pyftpdlib's letters: e l r (read), a d f m w M T (write).
The user options may be given more than once:
- a stalling user's data connections open but never move a byte, as a
  server that hangs mid-transfer does;
- a dropping user's uploads are cut off after the first piece: the server
  closes the data connection and answers "426";
- a truncating user's uploads keep only their first bytes, yet the server
  answers "226 Transfer complete", as a full disk that goes unnoticed does;
- a flaky user's first STOR and first RETR on each connection get a passing
  "451" refusal;
- --refuse answers REPLY to each command of user NAME whose whole line
  (e.g. "RNFR TaxInfoVellmark.mdb.part") matches the regular expression PATTERN;
- --tls makes it an FTPS server (explicit TLS, AUTH TLS) with that PEM
  certificate and key, which refuses USER, PASS and data connections in clear;
- --command-log appends the name of every command the server receives
  ("AUTH", "USER", "PASS", ...) to FILE, one a line, never its argument;
- --tls-log appends the TLS version of every data connection ("TLSv1.3") to FILE.
"""
import argparse
import logging
import os
import re
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer

KEPT_BYTES = 4096  # what a truncating user's upload keeps


class StallingDTPHandler(DTPHandler):
    def push_with_producer(self, producer):
        self._initialized = True  # accepted, but nothing is ever sent

    def enable_receiving(self, type, cmd):
        super().enable_receiving(type, cmd)
        self.modify_ioloop_events(0)  # accepted, but nothing is ever read


class DroppingDTPHandler(DTPHandler):
    def handle_read(self):
        super().handle_read()
        if self.receive and not self._closed and self.tot_bytes_received > 0:
            self._resp = ("426 Connection closed; transfer aborted.", logging.debug)
            self.close()

    handle_read_event = handle_read


class FirstBytesOnly:
    """A file that keeps the first KEPT_BYTES written to it and drops the rest."""

    def __init__(self, file):
        self._file = file
        self._written = 0

    def write(self, data):
        room = max(0, KEPT_BYTES - self._written)
        self._file.write(data[:room])
        self._written += len(data)
        return len(data)

    def __getattr__(self, name):
        return getattr(self._file, name)


class TruncatingDTPHandler(DTPHandler):
    def enable_receiving(self, type, cmd):
        self.file_obj = FirstBytesOnly(self.file_obj)
        super().enable_receiving(type, cmd)


class ReadableWhileAcceptingDTPHandler(TLS_DTPHandler):
    """Debian 12's pyftpdlib (1.5.7) waits to read a data connection until the
    transfer command arrives, so a client that starts the TLS handshake at
    once, as curl does, is reset; reading during the handshake fixes it."""

    tls_log = ""

    def readable(self):
        return self._ssl_accepting or super().readable()

    def handle_ssl_established(self):
        if self.tls_log:
            with open(self.tls_log, "a") as log:
                log.write(self.socket.get_protocol_version_name() + "\n")
        super().handle_ssl_established()


def make_handler(authorizer, args):
    data_handlers = {}
    for name in args.stalling_user:
        data_handlers[name] = StallingDTPHandler
    for name in args.dropping_user:
        data_handlers[name] = DroppingDTPHandler
    for name in args.truncating_user:
        data_handlers[name] = TruncatingDTPHandler
    refusals = [(name, re.compile(pattern), reply) for name, pattern, reply in args.refuse]
    base_handler = TLS_FTPHandler if args.tls else FTPHandler
    plain_data_handler = ReadableWhileAcceptingDTPHandler if args.tls else DTPHandler

    class TestFTPHandler(base_handler):
        def on_login(self, username):
            self.dtp_handler = data_handlers.get(username, plain_data_handler)
            self.refused_once = set()

        def pre_process_command(self, line, cmd, arg):
            if args.command_log:
                with open(args.command_log, "a") as log:
                    log.write(cmd + "\n")
            for name, pattern, reply in refusals:
                if self.authenticated and self.username == name and pattern.fullmatch(line):
                    self.respond(reply)
                    return
            return super().pre_process_command(line, cmd, arg)

        def refuse_first(self, command):
            if self.username != args.flaky_user or command in self.refused_once:
                return False
            self.refused_once.add(command)
            self.respond("451 Busy, try again.")
            return True

        def ftp_STOR(self, file, mode="w"):
            if not self.refuse_first("STOR"):
                return super().ftp_STOR(file, mode)

        def ftp_RETR(self, file):
            if not self.refuse_first("RETR"):
                return super().ftp_RETR(file)

    TestFTPHandler.authorizer = authorizer
    if args.tls:
        TestFTPHandler.certfile, TestFTPHandler.keyfile = args.tls
        TestFTPHandler.dtp_handler = ReadableWhileAcceptingDTPHandler
        TestFTPHandler.tls_control_required = True
        TestFTPHandler.tls_data_required = True
        ReadableWhileAcceptingDTPHandler.tls_log = args.tls_log
    TestFTPHandler.auth_failed_timeout = 0  # answer a wrong password at once
    return TestFTPHandler


def parse_user(text):
    name, password, perm, home = text.split(":", 3)
    return name, password, perm, home


def exit_when_stdin_closes():
    sys.stdin.read()
    os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--user", action="append", type=parse_user, default=[])
    parser.add_argument("--stalling-user", action="append", default=[])
    parser.add_argument("--dropping-user", action="append", default=[])
    parser.add_argument("--truncating-user", action="append", default=[])
    parser.add_argument("--flaky-user", default="")
    parser.add_argument("--refuse", action="append", nargs=3, default=[])
    parser.add_argument("--tls", nargs=2, default=None)
    parser.add_argument("--command-log", default="")
    parser.add_argument("--tls-log", default="")
    args = parser.parse_args()

    logging.basicConfig(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    for name, password, perm, home in args.user:
        authorizer.add_user(name, password, home, perm=perm)

    server = FTPServer(("127.0.0.1", 0), make_handler(authorizer, args))
    print("PORT", server.socket.getsockname()[1], flush=True)
    threading.Thread(target=exit_when_stdin_closes, daemon=True).start()
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
