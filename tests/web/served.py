"""A tuneloft-cli serve of the tests' own: started on a free port with a
copy of a driver file and a designs directory of its own, its address read
from its first line, and stopped with a signal; shared by the HTTP tests,
the browser tests, the page's benchmark and the README's screenshot."""

import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import urllib.parse


class Served:
    def __init__(self, cli, sample, work=None, designs=None, extra=()):
        self.cli = os.path.abspath(cli)
        self.own_work = work is None
        self.work = work or tempfile.mkdtemp(prefix="tuneloft-web-")
        self.file = os.path.join(self.work, "speaker.dat")
        if not os.path.exists(self.file):
            shutil.copyfile(sample, self.file)
        self.designs = designs or os.path.join(self.work, "designs")
        self.extra = list(extra)
        self.process = None

    def start(self):
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
        self.process = subprocess.Popen(
            [self.cli, "serve", "--port", "0", "--file", self.file,
             "--designs", self.designs] + self.extra,
            cwd=self.work, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            text=True, env=env)
        self.url = self.process.stdout.readline().strip()
        if not self.url:
            raise RuntimeError("tuneloft-cli serve did not start: " +
                               self.process.stderr.read())
        parts = urllib.parse.urlsplit(self.url)
        self.port = parts.port
        self.token = urllib.parse.parse_qs(parts.query)["token"][0]
        self.base = "http://127.0.0.1:%d" % self.port
        return self

    def stop(self, sig=signal.SIGTERM):
        """Ends the server; its exit status."""
        if self.process is None:
            return None
        if self.process.poll() is None:
            self.process.send_signal(sig)
        try:
            status = self.process.wait(timeout=30)
        finally:
            self.process.stdout.close()
            self.process.stderr.close()
            self.process = None
        return status

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def cleanup(self):
        self.stop()
        if self.own_work:
            shutil.rmtree(self.work, ignore_errors=True)

    def run_cli_status(self, *arguments):
        """The command line's status, output and errors, whatever they are."""
        return subprocess.run([self.cli] + list(arguments), cwd=self.work, capture_output=True,
                              text=True, check=False,
                              env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))

    def run_cli(self, *arguments, binary=False):
        """The command line's output for the same work directory."""
        result = subprocess.run([self.cli] + list(arguments), cwd=self.work,
                                capture_output=True, check=False,
                                env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
        if result.returncode != 0:
            raise AssertionError("tuneloft-cli %s: %s" % (" ".join(arguments),
                                                          result.stderr.decode()))
        return result.stdout if binary else result.stdout.decode()


def raw_exchange(port, data, host="127.0.0.1", timeout=10):
    """Sends bytes as they are and gives back what the server answers
    until it closes the connection (or the timeout). The sending side stays
    open: a connection the client half-closed gets no answer."""
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    with socket.socket(family, socket.SOCK_STREAM) as s:
        s.settimeout(timeout)
        s.connect((host, port))
        try:
            if data:
                s.sendall(data)
        except (BrokenPipeError, ConnectionResetError):
            pass
        answer = b""
        try:
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                answer += chunk
        except (socket.timeout, ConnectionResetError):
            pass
        return answer


def status_of(answer):
    line = answer.split(b"\r\n", 1)[0].split()
    return int(line[1]) if len(line) > 1 and line[1].isdigit() else None


def body_of(answer):
    return answer.split(b"\r\n\r\n", 1)[1] if b"\r\n\r\n" in answer else b""


def json_error(answer):
    return json.loads(body_of(answer))["error"]
