#!/usr/bin/env python3
"""A throw-away FTP server for the transfer tests, on 127.0.0.1 only.

Usage: ftp_test_server.py --user NAME:PASSWORD:PERMISSIONS:HOME [--user ...]
                          [--stalling-user NAME] [--flaky-user NAME]

Listens on a free port and prints "PORT <n>" on its first output line.
Exits when its standard input closes, so it never outlives the test that started it.
Permissions are pyftpdlib's letters: e l r (read), a d f m w M T (write).
The stalling user's downloads open the data connection but never send a byte,
as a server that hangs mid-transfer does. The flaky user's first STOR and
first RETR on each connection get a passing "451" refusal.
"""
import argparse
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer


class StallingDTPHandler(DTPHandler):
    def push_with_producer(self, producer):
        self._initialized = True  # accepted, but nothing is ever sent


def make_handler(authorizer, stalling_user, flaky_user):
    class TestFTPHandler(FTPHandler):
        def on_login(self, username):
            if username == stalling_user:
                self.dtp_handler = StallingDTPHandler
            self.refused_once = set()

        def refuse_first(self, command):
            if self.username != flaky_user or command in self.refused_once:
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
    parser.add_argument("--stalling-user", default="")
    parser.add_argument("--flaky-user", default="")
    args = parser.parse_args()

    logging.basicConfig(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    for name, password, perm, home in args.user:
        authorizer.add_user(name, password, home, perm=perm)

    server = FTPServer(("127.0.0.1", 0), make_handler(authorizer, args.stalling_user, args.flaky_user))
    print("PORT", server.socket.getsockname()[1], flush=True)
    threading.Thread(target=exit_when_stdin_closes, daemon=True).start()
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
