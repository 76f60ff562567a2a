#!/usr/bin/env python3
"""tuneloft-cli serve over HTTP, the real program on a free port: who may use
it (the token, the Host, the Origin), what it refuses (bodies above 1 MiB,
malformed JSON, paths that are no route, garbage), that nothing is written
on a refusal, that no request ends it but a signal (exit 0, after the
request in flight), how it fails to start, and that its API gives the
command line's outputs byte for byte.

    http_test.py TUNELOFT_CLI SAMPLE_DRIVER_FILE TUNELOFT
"""

import fcntl
import http.client
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from served import Served, body_of, json_error, raw_exchange, status_of  # noqa: E402

CLI = SAMPLE = WORKBENCH = None


class ServerCase(unittest.TestCase):
    def setUp(self):
        self.server = Served(CLI, SAMPLE).start()
        self.addCleanup(self.server.cleanup)
        self.bearer = {"Authorization": "Bearer " + self.server.token}

    def request(self, method, path, body=None, headers=None, host="127.0.0.1"):
        """Status, headers and body of one request on a new connection."""
        connection = http.client.HTTPConnection(host, self.server.port, timeout=60)
        try:
            h = dict(headers or {})
            if body is not None and "Content-Type" not in h:
                h["Content-Type"] = "application/json"
            connection.request(method, path, body=body, headers=h)
            response = connection.getresponse()
            return response.status, response.headers, response.read()
        finally:
            connection.close()

    def api(self, method, path, body=None, headers=None):
        h = dict(self.bearer)
        h.update(headers or {})
        return self.request(method, path, body if body is not None or method == "GET"
                            else b"", h)

    def kept(self, *arguments):
        """A kept design made by the command line, as bytes."""
        path = os.path.join(self.server.work, "made.json")
        self.server.run_cli("design", *arguments, "--file", self.server.file, "--save", path)
        with open(path, "rb") as f:
            return f.read()

    def designs_dir_listing(self):
        """The designs directory's files but its lock file."""
        if not os.path.isdir(self.server.designs):
            return []
        return sorted(n for n in os.listdir(self.server.designs) if n != ".tuneloft.lock")

    def assert_alive(self):
        status, _, _ = self.api("GET", "/api/drivers")
        self.assertEqual(status, 200)
        self.assertTrue(self.server.alive())


class Access(ServerCase):
    def test_the_address_and_the_token(self):
        self.assertRegex(self.server.url,
                         r"^http://127\.0\.0\.1:\d+/\?token=[0-9a-f]{64}$")
        # 256 random bits: two servers never share one.
        other = Served(CLI, SAMPLE).start()
        self.addCleanup(other.cleanup)
        self.assertNotEqual(other.token, self.server.token)

    def test_it_listens_on_the_loopback_only(self):
        hexport = "%04X" % self.server.port
        found = set()
        for table in ("/proc/net/tcp", "/proc/net/tcp6"):
            if not os.path.exists(table):
                continue
            with open(table) as f:
                for line in f.readlines()[1:]:
                    local, state = line.split()[1], line.split()[3]
                    address, port = local.split(":")
                    if port == hexport and state == "0A":  # listening
                        found.add(address)
        self.assertIn("0100007F", found)
        self.assertTrue(found <= {"0100007F", "00000000000000000000000001000000"}, found)
        self.assertEqual(self.request("GET", "/api/drivers", headers=self.bearer,
                                      host="::1")[0], 200)

    def test_another_host_is_said_on_stderr(self):
        served = Served(CLI, SAMPLE, extra=["--host", "0.0.0.0"]).start()
        self.addCleanup(served.cleanup)
        self.assertEqual(served.process.stderr.readline().strip(),
                         "tuneloft-cli: listening on 0.0.0.0:%d: anyone who can reach that "
                         "address and has the token can use it" % served.port)
        # Any address of the machine names it then, but still no other name.
        bearer = {"Authorization": "Bearer " + served.token}
        for host, status in (("127.0.0.2:%d" % served.port, 200),
                             ("evil.example:%d" % served.port, 403)):
            connection = http.client.HTTPConnection("127.0.0.1", served.port, timeout=10)
            connection.request("GET", "/api/drivers", headers=dict(bearer, Host=host))
            self.assertEqual(connection.getresponse().status, status, host)
            connection.close()

    def test_every_request_needs_the_token(self):
        for path in ("/", "/app.js", "/api/drivers", "/api/designs", "/api/designs/1/frd"):
            status, _, body = self.request("GET", path)
            self.assertEqual(status, 403, path)
        wrong = "0" * 64
        for headers in ({"Authorization": "Bearer " + wrong},
                        {"Authorization": "Bearer " + self.server.token[:-1]},
                        {"Authorization": "Basic " + self.server.token},
                        {"Cookie": "tuneloft-%d=%s" % (self.server.port, wrong)},
                        {"Cookie": "tuneloft-1=" + self.server.token}):
            self.assertEqual(self.request("GET", "/api/drivers", headers=headers)[0], 403,
                             headers)
        self.assertEqual(self.request("GET", "/?token=" + wrong)[0], 403)
        self.assertEqual(self.request("GET", "/api/drivers", headers=self.bearer)[0], 200)

    def test_the_page_trades_the_token_for_a_strict_cookie(self):
        status, headers, _ = self.request("GET", "/?token=" + self.server.token)
        self.assertEqual(status, 303)
        self.assertEqual(headers["Location"], "/")
        cookie = headers["Set-Cookie"]
        self.assertIn("HttpOnly", cookie)
        self.assertIn("SameSite=Strict", cookie)
        pair = cookie.split(";")[0]
        self.assertEqual(pair, "tuneloft-%d=%s" % (self.server.port, self.server.token))
        status, headers, body = self.request("GET", "/", headers={"Cookie": pair})
        self.assertEqual(status, 200)
        self.assertIn(b"<!doctype html>", body)
        self.assertIn("default-src 'none'", headers["Content-Security-Policy"])
        self.assertEqual(self.request("GET", "/api/drivers", headers={"Cookie": pair})[0], 200)

    def test_answers_go_uncompressed(self):
        for method, path, body in (("GET", "/app.js", None), ("GET", "/api/drivers", None),
                                   ("POST", "/api/design?driver=1", b"")):
            status, headers, answer = self.request(
                method, path, body, dict(self.bearer, **{"Accept-Encoding": "br, gzip, deflate"}))
            self.assertEqual(status, 200, path)
            self.assertIsNone(headers["Content-Encoding"], path)
            self.assertEqual(int(headers["Content-Length"]), len(answer))

    def test_a_host_of_another_name_is_refused(self):
        port = self.server.port
        for host in ("evil.example:%d" % port, "127.0.0.1", "127.0.0.1:%d" % (port + 1),
                     "localhost.evil.example:%d" % port, "10.0.0.1:%d" % port, ""):
            status, _, body = self.request("GET", "/api/drivers",
                                           headers=dict(self.bearer, Host=host))
            self.assertEqual(status, 403, host)
        for host in ("localhost:%d" % port, "LOCALHOST:%d" % port, "[::1]:%d" % port):
            self.assertEqual(self.request("GET", "/api/drivers",
                                          headers=dict(self.bearer, Host=host))[0], 200, host)
        # Two Host headers, or none at all.
        request = ("GET /api/drivers HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nHost: evil.example\r\n"
                   "Authorization: Bearer %s\r\nConnection: close\r\n\r\n"
                   % (port, self.server.token)).encode()
        self.assertEqual(status_of(raw_exchange(port, request)), 403)
        request = ("GET /api/drivers HTTP/1.0\r\nAuthorization: Bearer %s\r\n\r\n"
                   % self.server.token).encode()
        self.assertEqual(status_of(raw_exchange(port, request)), 403)

    def test_a_change_from_another_origin_is_refused_and_nothing_is_written(self):
        design = self.kept("1")
        cookie = {"Cookie": "tuneloft-%d=%s" % (self.server.port, self.server.token)}
        own = "http://127.0.0.1:%d" % self.server.port
        for headers in (dict(cookie, Origin="http://evil.example"),
                        dict(cookie, Origin="null"),
                        dict(cookie, Origin="http://127.0.0.1:%d" % (self.server.port + 1)),
                        cookie,  # a browser always sends its Origin with a change
                        dict(self.bearer, Origin="http://evil.example")):
            for method, path in (("PUT", "/api/designs/1"), ("POST", "/api/designs"),
                                 ("DELETE", "/api/designs/1")):
                status, _, _ = self.request(method, path, body=design, headers=headers)
                self.assertEqual(status, 403, (method, headers))
        self.assertEqual(self.designs_dir_listing(), [])
        self.assertEqual(self.request("PUT", "/api/designs/1", body=design,
                                      headers=dict(cookie, Origin=own))[0], 200)
        self.assertEqual(self.request("PUT", "/api/designs/2", body=design,
                                      headers=self.bearer)[0], 200)
        self.assertEqual(self.designs_dir_listing(), ["1.json", "2.json"])


class Refusals(ServerCase):
    def test_a_body_above_one_mebibyte_is_refused_unread_and_unwritten(self):
        design = json.loads(self.kept("1"))
        # Valid JSON, a kept design even, padded past the bound.
        big = json.dumps(design).encode()
        big = big[:-1] + b" " * (1024 * 1024 + 1 - len(big)) + b"}"
        self.assertEqual(len(big), 1024 * 1024 + 1)
        status, _, body = self.api("PUT", "/api/designs/1", big)
        self.assertEqual(status, 413)
        self.assertEqual(json.loads(body)["error"], "the request's body is larger than 1 MiB")
        # Sent in chunks, without a length: refused before anything is read.
        chunks = b"".join(b"%x\r\n%s\r\n" % (65536, b" " * 65536) for _ in range(17)) + b"0\r\n\r\n"
        request = ("PUT /api/designs/1 HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nAuthorization: "
                   "Bearer %s\r\nContent-Type: application/json\r\nTransfer-Encoding: "
                   "chunked\r\nConnection: close\r\n\r\n"
                   % (self.server.port, self.server.token)).encode() + chunks
        self.assertEqual(status_of(raw_exchange(self.server.port, request)), 411)
        # A length far above the bound is refused without waiting for the body.
        request = ("PUT /api/designs/1 HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nAuthorization: "
                   "Bearer %s\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
                   "\r\n{" % (self.server.port, self.server.token, 1 << 40)).encode()
        self.assertEqual(status_of(raw_exchange(self.server.port, request)), 413)
        # Exactly the bound is taken.
        exact = json.dumps(design).encode()
        exact = exact[:-1] + b" " * (1024 * 1024 - len(exact)) + b"}"
        self.assertEqual(self.api("PUT", "/api/designs/1", exact)[0], 200)
        self.assertEqual(self.designs_dir_listing(), ["1.json"])

    def test_malformed_json_is_a_one_line_400_and_nothing_is_written(self):
        for body in (b"{", b"{\"format\": ", b"\xff\xfe", b"[" * 40 + b"]" * 40, b"nul",
                     b"{\"a\": 1} trailing"):
            for method, path in (("PUT", "/api/designs/1"), ("POST", "/api/designs"),
                                 ("POST", "/api/design"), ("POST", "/api/solve")):
                status, _, answer = self.api(method, path, body)
                self.assertEqual(status, 400, (method, path, body))
                error = json.loads(answer)["error"]
                self.assertNotIn("\n", error)
                self.assertTrue(error.startswith("the body: "), error)
        status, _, answer = self.api("PUT", "/api/designs/1", b"{\"a\": 1}",
                                     {"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual(status, 415)
        # JSON that is no kept design, or a design the editors refuse: 422.
        status, _, answer = self.api("PUT", "/api/designs/1", b"{\"format\": \"other\"}")
        self.assertEqual(status, 422)
        self.assertEqual(json.loads(answer)["error"],
                         "the kept design: format must be \"tuneloft-design\"")
        refused = json.loads(self.kept("1", "--box", "closed"))
        refused["edits"]["qtc"] = 0.1
        status, _, answer = self.api("PUT", "/api/designs/1", json.dumps(refused).encode())
        self.assertEqual(status, 422)
        self.assertEqual(json.loads(answer)["input"], "qtc")
        self.assertEqual(self.designs_dir_listing(), [])

    def test_no_path_reaches_the_file_system(self):
        secret = os.path.join(self.server.work, "secret.json")
        with open(secret, "w") as f:
            f.write("secret")
        os.makedirs(self.server.designs, exist_ok=True)
        for path in ("/../secret.json", "/%2e%2e/secret.json", "/speaker.dat",
                     "/index.html", "/api/designs/../../secret.json",
                     "/api/designs/%2e%2e%2fsecret", "/api/designs/0", "/api/designs/01",
                     "/api/designs/100", "/api/designs/-1", "/api/designs/1.json",
                     "/api/designs/1/../../../secret.json", "/api/designs/1/exe",
                     "/etc/passwd", "//etc/passwd", "/api/drivers/../../speaker.dat"):
            status, _, body = self.api("GET", path)
            self.assertEqual(status, 404, path)
            self.assertNotIn(b"secret", body)
            self.assertNotIn(b"Nordwave", body)
        # A design's number is checked, whatever the method.
        for method in ("PUT", "DELETE"):
            self.assertEqual(self.api(method, "/api/designs/0", self.kept("1"))[0], 404)
            self.assertEqual(self.api(method, "/api/designs/100", self.kept("1"))[0], 404)
        self.assertEqual(self.designs_dir_listing(), [])

    def test_garbage_never_ends_the_server(self):
        port = self.server.port
        garbage = [
            b"",
            b"\x00\x01\x02\xff" * 1000,
            b"GET\r\n\r\n",
            b"GET / HTTP/9.9\r\n\r\n",
            b"BREW /api/drivers HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % port,
            b"GET /" + b"a" * 20000 + b" HTTP/1.1\r\n\r\n",
            b"GET / HTTP/1.1\r\nX: " + b"b" * 20000 + b"\r\n\r\n",
            b"GET / HTTP/1.1\r\nno colon here\r\n\r\n",
            b"POST /api/design HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Length: -5\r\n\r\n"
            % port,
            b"POST /api/design HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nAuthorization: Bearer %s\r\n"
            b"Content-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"trunc"
            % (port, self.server.token.encode()),
            b"POST /api/design HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nAuthorization: Bearer %s\r\n"
            b"Transfer-Encoding: chunked\r\n\r\nzz\r\n" % (port, self.server.token.encode()),
            b"GET /api/drivers?%%zz=%%%%%% HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % port,
            os.urandom(4096),
        ]
        for data in garbage:
            answer = raw_exchange(port, data)
            status = status_of(answer)
            self.assertTrue(status is None or 400 <= status < 500, (data[:60], answer[:80]))
            self.assert_alive()
        # A connection opened and dropped at once, many times, and several at once.
        for _ in range(50):
            with socket.create_connection(("127.0.0.1", port)):
                pass
        threads = [threading.Thread(target=raw_exchange, args=(port, os.urandom(2000)))
                   for _ in range(20)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assert_alive()

    def test_unknown_options_and_refused_values_say_which(self):
        status, _, body = self.api("POST", "/api/design?driver=1&file=/etc/passwd", b"")
        self.assertEqual(status, 400)
        self.assertEqual(json.loads(body)["input"], "file")
        status, _, body = self.api("POST", "/api/design?driver=1&volume=1&volume=2", b"")
        self.assertEqual(status, 400)
        status, _, body = self.api("POST", "/api/solve", b'{"driver": "1", "save": "x.json"}')
        self.assertEqual(status, 400)
        self.assertEqual(json.loads(body)["input"], "save")
        status, _, body = self.api("POST", "/api/solve", b'["driver"]')
        self.assertEqual(status, 400)
        self.assertFalse(os.path.exists(os.path.join(self.server.work, "x.json")))


class Lifetime(unittest.TestCase):
    def test_a_signal_ends_it_with_status_zero_after_the_request_in_flight(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            server = Served(CLI, SAMPLE).start()
            self.addCleanup(server.cleanup)
            body = json.dumps({"driver": "1", "box": "bandpass4", "max-volume": "80l"})
            request = ("POST /api/solve HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nAuthorization: "
                       "Bearer %s\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
                       "Connection: close\r\n\r\n%s"
                       % (server.port, server.token, len(body), body)).encode()
            answers = []
            exchange = threading.Thread(
                target=lambda: answers.append(raw_exchange(server.port, request, timeout=60)))
            exchange.start()
            # The request is in flight once the server has read it.
            threading.Event().wait(0.05)
            self.assertEqual(server.stop(sig), 0)
            exchange.join()
            self.assertEqual(status_of(answers[0]), 200, answers[0][:200])
            self.assertIn("winner", json.loads(body_of(answers[0])))

    def run_serve(self, *arguments):
        return subprocess.run([CLI, "serve"] + list(arguments), capture_output=True, text=True,
                              timeout=30, check=False,
                              env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))

    def test_it_does_not_start_on_a_port_in_use_a_missing_file_or_a_bad_directory(self):
        work = tempfile.mkdtemp(prefix="tuneloft-web-")
        self.addCleanup(shutil.rmtree, work, True)
        designs = os.path.join(work, "designs")
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            r = self.run_serve("--port", str(port), "--file", SAMPLE, "--designs", designs)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, "")
        self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
        self.assertIn("cannot listen on 127.0.0.1:%d" % port, r.stderr)
        r = self.run_serve("--port", "0", "--file", os.path.join(work, "none.dat"),
                           "--designs", designs)
        self.assertEqual((r.returncode, r.stdout), (2, ""))
        self.assertEqual(r.stderr, "tuneloft-cli: Sorry, %s was not found.\n"
                         % os.path.join(work, "none.dat"))
        blocker = os.path.join(work, "a-file")
        with open(blocker, "w") as f:
            f.write("")
        r = self.run_serve("--port", "0", "--file", SAMPLE, "--designs",
                           os.path.join(blocker, "designs"))
        self.assertEqual((r.returncode, r.stdout), (1, ""))
        self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
        self.assertIn("cannot be made", r.stderr)
        r = self.run_serve("--port", "70000", "--file", SAMPLE, "--designs", designs)
        self.assertEqual(r.returncode, 2)


class SameBytesAsTheCommandLine(ServerCase):
    def cli(self, *arguments, binary=True):
        return self.server.run_cli(*arguments, binary=binary)

    @staticmethod
    def read(path):
        with open(path, "rb") as f:
            return f.read()

    def test_drivers_and_designs(self):
        f = self.server.file
        self.assertEqual(self.api("GET", "/api/drivers")[2], self.cli("drivers", "--json",
                                                                       "--file", f))
        cases = [
            ("driver=1", ["1"]),
            ("driver=NW-10&box=ported&volume=45l&duct=1x7.5cm&power=50",
             ["NW-10", "--box", "ported", "--volume", "45l", "--duct", "1x7.5cm", "--power", "50"]),
            ("driver=2&box=closed&qtc=0.9&from=20&to=2000&points-per-octave=24",
             ["2", "--box", "closed", "--qtc", "0.9", "--from", "20", "--to", "2000",
              "--points-per-octave", "24"]),
            ("driver=1&box=bandpass4&rear=40l&front=25l&tuning=55&duct=1x7cm&highpass=20:4",
             ["1", "--box", "bandpass4", "--rear", "40l", "--front", "25l", "--tuning", "55",
              "--duct", "1x7cm", "--highpass", "20:4"]),
            ("driver=1&box=passive&radiator=1:12in:20:5:80l&radiator-xmax=3",
             ["1", "--box", "passive", "--radiator", "1:12in:20:5:80l", "--radiator-xmax", "3"]),
            ("driver=1&box=ported&build=1&panel=19mm",
             ["1", "--box", "ported", "--build", "--panel", "19mm"]),
        ]
        for query, arguments in cases:
            status, headers, body = self.api("POST", "/api/design?" + query, b"")
            self.assertEqual(status, 200, query)
            self.assertEqual(headers["Content-Type"], "application/json")
            self.assertEqual(body, self.cli("design", *arguments, "--file", f, "--json"), query)
        # A kept design as the body, with options over it.
        kept_path = os.path.join(self.server.work, "kept.json")
        with open(kept_path, "wb") as out:
            out.write(self.kept("3", "--box", "ported"))
        with open(kept_path, "rb") as f_in:
            kept = f_in.read()
        self.assertEqual(self.api("POST", "/api/design?tuning=30&to=20000&points-per-octave=48",
                                  kept)[2],
                         self.cli("design", "--load", kept_path, "--tuning", "30", "--to",
                                  "20000", "--points-per-octave", "48", "--json"))

    def test_refusals_in_the_editors_words(self):
        f = self.server.file
        for query, arguments, input_name in (
                ("driver=1&box=ported&tuning=0", ["1", "--box", "ported", "--tuning", "0"],
                 "tuning"),
                ("driver=1&volume=big", ["1", "--volume", "big"], "volume"),
                ("driver=Nobody", ["Nobody"], "driver"),
                ("driver=1&box=bandpass4&front=20l&tuning=50",
                 ["1", "--box", "bandpass4", "--front", "20l", "--tuning", "50"], "rear")):
            status, _, body = self.api("POST", "/api/design?" + query, b"")
            self.assertEqual(status, 422, query)
            result = subprocess.run([CLI, "design"] + arguments + ["--file", f],
                                    capture_output=True, text=True, check=False)
            self.assertEqual(result.returncode, 2)
            answer = json.loads(body)
            self.assertEqual("tuneloft-cli: " + answer["error"] + "\n", result.stderr)
            self.assertEqual(answer["input"], input_name)

    def test_solve(self):
        options = {"driver": "1", "box": "ported", "max-volume": "40l", "power": 100,
                   "max-port-velocity": "15"}
        status, _, body = self.api("POST", "/api/solve", json.dumps(options).encode())
        self.assertEqual(status, 200)
        self.assertEqual(body, self.cli("solve", "1", "--box", "ported", "--max-volume", "40l",
                                        "--power", "100", "--max-port-velocity", "15", "--json",
                                        "--file", self.server.file))
        status, _, body = self.api("POST", "/api/solve", b'{"driver": "1", "max-volume": "0"}')
        self.assertEqual((status, json.loads(body)["input"]), (422, "max-volume"))

    def test_kept_designs_and_their_exports(self):
        design = self.kept("1", "--box", "ported", "--duct", "1x7cm")
        self.assertEqual(self.api("POST", "/api/designs", design)[:1], (201,))
        self.assertEqual(self.api("POST", "/api/designs", design)[2],
                         b'{\n  "number": 2\n}\n')
        self.assertEqual(self.api("DELETE", "/api/designs/1")[0], 200)
        self.assertEqual(self.api("DELETE", "/api/designs/1")[0], 404)
        self.assertEqual(self.api("GET", "/api/designs/1")[0], 404)
        self.assertEqual(json.loads(self.api("POST", "/api/designs", design)[2])["number"], 1)
        listing = json.loads(self.api("GET", "/api/designs")[2])
        self.assertEqual([d["number"] for d in listing["designs"]], [1, 2])
        self.assertEqual(listing["designs"][0]["design"], json.loads(design))
        path = os.path.join(self.server.designs, "2.json")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), design)
        self.assertEqual(self.api("GET", "/api/designs/2")[2], design)
        w = self.server.work
        self.cli("design", "--load", path, "--frd", os.path.join(w, "c.frd"), "--zma",
                 os.path.join(w, "c.zma"), "--save", os.path.join(w, "c.json"), "--from", "15",
                 "--to", "500", "--points-per-octave", "48")
        self.cli("plot", path, "-o", os.path.join(w, "c.svg"), "--from", "15", "--to", "500")
        self.cli("plot", path, "-o", os.path.join(w, "c.png"), "--from", "15", "--to", "500")
        grid = ["--from", "15", "--to", "500", "--points-per-octave", "48"]
        expected = {
            "frd": self.read(os.path.join(w, "c.frd")),
            "zma": self.read(os.path.join(w, "c.zma")),
            "kept": self.read(os.path.join(w, "c.json")),
            "csv": self.cli("design", "--load", path, "--csv", *grid),
            "json": self.cli("design", "--load", path, "--json", *grid),
            "svg": self.read(os.path.join(w, "c.svg")),
            "png": self.read(os.path.join(w, "c.png")),
        }
        # Twice each, in an order where a plot follows another: the second
        # answers as the first.
        for _ in range(2):
            for name in ("svg", "png", "frd", "zma", "kept", "csv", "json"):
                status, headers, body = self.api(
                    "GET", "/api/designs/2/%s?from=15&to=500&points-per-octave=48" % name)
                self.assertEqual(status, 200, name)
                self.assertEqual(body, expected[name], name)
                self.assertTrue(headers["Content-Disposition"].startswith("attachment;"), name)

    def test_a_file_of_another_kind_under_a_number_is_left_as_it_is(self):
        os.makedirs(self.server.designs, exist_ok=True)
        frd = os.path.join(self.server.designs, "3.json")
        with open(frd, "w") as f:
            f.write("* Freq(Hz) SPL(dB) Phase(deg)\n20 80 0\n")
        status, _, body = self.api("PUT", "/api/designs/3", self.kept("1"))
        self.assertEqual(status, 409)
        self.assertEqual(json.loads(body)["error"],
                         "3.json is an FRD or ZMA file, not a kept design; it is left as it is")
        with open(frd) as f:
            self.assertTrue(f.read().startswith("* Freq(Hz)"))
        listing = json.loads(self.api("GET", "/api/designs")[2])["designs"]
        self.assertEqual([d["number"] for d in listing], [3])
        self.assertIn("error", listing[0])

    def test_a_running_workbench_holds_the_directory(self):
        design = self.kept("1")
        self.assertEqual(self.api("PUT", "/api/designs/1", design)[0], 200)
        held = os.open(os.path.join(self.server.designs, ".tuneloft.lock"),
                       os.O_RDWR | os.O_CREAT)
        self.addCleanup(os.close, held)
        fcntl.flock(held, fcntl.LOCK_EX)
        other = self.kept("2")
        for method, path in (("PUT", "/api/designs/1"), ("POST", "/api/designs"),
                             ("DELETE", "/api/designs/1")):
            status, _, body = self.api(method, path, other)
            self.assertEqual(status, 409, method)
            self.assertIn("in use by a running tuneloft workbench", json.loads(body)["error"])
        with open(os.path.join(self.server.designs, "1.json"), "rb") as f:
            self.assertEqual(f.read(), design)
        # Reading goes on.
        self.assertEqual(self.api("GET", "/api/designs/1")[2], design)
        fcntl.flock(held, fcntl.LOCK_UN)
        self.assertEqual(self.api("PUT", "/api/designs/1", other)[0], 200)


class TheWorkbenchsDirectory(unittest.TestCase):
    """The 80x25 workbench's TUNELOFT_DESIGN_DIR, filled by the real program
    running in tmux, opens in the server as the server's own does; while the
    workbench runs there, the server reads it and writes nothing."""

    def tmux(self, *arguments):
        subprocess.run(["tmux", "-L", self.socket] + list(arguments), check=True,
                       capture_output=True)

    def keys(self, *keys):
        for key in keys:
            self.tmux("send-keys", "-t", "bench", key)
            threading.Event().wait(0.2)

    def test_the_server_reads_it_and_leaves_it_to_a_running_workbench(self):
        work = tempfile.mkdtemp(prefix="tuneloft-web-")
        self.addCleanup(shutil.rmtree, work, True)
        shutil.copyfile(SAMPLE, os.path.join(work, "speaker.dat"))
        designs = os.path.join(work, "designs")
        self.socket = "tuneloft-web-%d" % os.getpid()
        self.tmux("new-session", "-d", "-s", "bench", "-x", "80", "-y", "25",
                  "cd '%s' && exec env TUNELOFT_DESIGN_DIR='%s' ASAN_OPTIONS=detect_leaks=0 "
                  "'%s'" % (work, designs, WORKBENCH))
        self.addCleanup(subprocess.run, ["tmux", "-L", self.socket, "kill-server"],
                        capture_output=True)
        # The workbench, the first driver, configured as a closed box.
        threading.Event().wait(0.5)
        self.keys("b", "g", "Enter", "Enter", "y", "o", "c")
        kept = os.path.join(designs, "1.json")
        for _ in range(200):
            if os.path.exists(kept):
                break
            threading.Event().wait(0.05)
        with open(kept, "rb") as f:
            written = f.read()
        server = Served(CLI, SAMPLE, work=work, designs=designs).start()
        self.addCleanup(server.cleanup)
        bearer = {"Authorization": "Bearer " + server.token, "Content-Type": "application/json"}

        def ask(method, path, body=None):
            connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=30)
            connection.request(method, path, body=body, headers=bearer)
            response = connection.getresponse()
            answer = response.status, response.read()
            connection.close()
            return answer

        status, listing = ask("GET", "/api/designs")
        self.assertEqual(status, 200)
        self.assertEqual(json.loads(listing)["designs"],
                         [{"number": 1, "design": json.loads(written)}])
        self.assertEqual(ask("GET", "/api/designs/1"), (200, written))
        self.assertEqual(ask("POST", "/api/design", written)[1],
                         server.run_cli("design", "--load", kept, "--json", binary=True))
        self.assertEqual(ask("PUT", "/api/designs/1", written)[0], 409)
        self.assertEqual(ask("PUT", "/api/designs/2", written)[0], 409)
        self.assertFalse(os.path.exists(os.path.join(designs, "2.json")))
        # The workbench left and the program ended: its lock is given back.
        self.keys("Escape", "Escape", "y", "Escape")
        for _ in range(200):
            if subprocess.run(["tmux", "-L", self.socket, "has-session", "-t", "bench"],
                              capture_output=True).returncode != 0:
                break
            threading.Event().wait(0.05)
        self.assertEqual(ask("PUT", "/api/designs/2", written)[0], 200)


class Options(unittest.TestCase):
    def test_the_default_directory_and_the_browser(self):
        work = tempfile.mkdtemp(prefix="tuneloft-web-")
        self.addCleanup(shutil.rmtree, work, True)
        # --open runs xdg-open on the address; here a stand-in that notes it.
        tools = os.path.join(work, "bin")
        os.makedirs(tools)
        opener = os.path.join(tools, "xdg-open")
        with open(opener, "w") as f:
            f.write("#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/opened\"\n")
        os.chmod(opener, 0o755)
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"),
                   PATH=tools + os.pathsep + os.environ["PATH"], ASAN_OPTIONS="detect_leaks=0")
        process = subprocess.Popen([CLI, "serve", "--port", "0", "--file", SAMPLE, "--open"],
                                   cwd=work, env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        self.addCleanup(process.kill)
        address = process.stdout.readline().strip()
        opened = os.path.join(tools, "opened")
        for _ in range(200):
            if os.path.exists(opened) and os.path.getsize(opened) > 0:
                break
            threading.Event().wait(0.05)
        with open(opened) as f:
            self.assertEqual(f.read().strip(), address)
        self.assertTrue(os.path.isdir(os.path.join(work, "data", "tuneloft", "designs")))
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(timeout=30), 0)
        process.stdout.close()
        process.stderr.close()


if __name__ == "__main__":
    CLI, SAMPLE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    WORKBENCH = os.path.abspath(sys.argv[3])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
