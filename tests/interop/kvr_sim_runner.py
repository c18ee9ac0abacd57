"""Starts kvr_sim for an interop script on a loopback address of the script's
own, and stops it however the script ends."""

import itertools
import os
import select
import socket
import subprocess
import sys
import time

_counter = itertools.count()


def unique_loopback_address():
    """The same mapping as unique_loopback_address() of the C++ tests."""
    space = 254 * 256 * 254
    key = (os.getpid() * 8 + next(_counter) % 8) % space
    return "127.%d.%d.%d" % (1 + key // (256 * 254), (key // 254) % 256, 1 + key % 254)


class KvrSim:
    def __init__(self, path, *args):
        self.address = unique_loopback_address()
        self.resources = []
        self.control_port = 0
        self.process = subprocess.Popen([path, "--address", self.address, *args],
                                        stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        pending = b""
        while True:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                self.stop()
                raise RuntimeError("kvr_sim did not get ready on " + self.address)
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                self.stop()
                raise RuntimeError("kvr_sim ended before it was ready")
            pending += chunk
            *lines, pending = pending.split(b"\n")
            for line in (l.decode() for l in lines):
                if line == "ready":
                    return
                if line.startswith("TCPIP"):
                    self.resources.append(line)
                elif line.startswith("CONTROL "):
                    self.control_port = int(line.rsplit(":", 1)[1])

    def control(self, command):
        with socket.create_connection((self.address, self.control_port), timeout=10) as s:
            s.sendall(command.encode() + b"\n")
            return s.makefile().readline().rstrip("\n")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        return self.process.returncode

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def check(condition, message):
    if not condition:
        print("FAIL: " + message, file=sys.stderr)
        sys.exit(1)
