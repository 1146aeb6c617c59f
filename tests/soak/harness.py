"""Drives the real program for the soak and crash tests: starts build/brivex
on a throw-away database, talks to its waiter API (HTTP + WebSocket) and, in
browser mode, to its desktop bridge, and reads its process state. Loopback
only; Python standard library only."""
import base64
import hashlib
import multiprocessing
import http.client
import json
import os
import re
import select
import signal
import socket
import subprocess
import threading
import time

# Installation PINs, set explicitly so the tests do not depend on defaults.
ADMIN_PIN = "1357"
WAITER_PIN = "2468"
KITCHEN_PIN = "3579"


class Refused(Exception):
    """The program answered with an error (a 4xx/5xx JSON error, or a bridge
    error text): a business refusal, not a transport failure."""

    def __init__(self, status, message):
        super().__init__(f"{status}: {message}")
        self.status = status
        self.message = message


class Program:
    """One run of the program on `db_path`. `shell` is "browser" (waiter API
    and desktop bridge) or "headless" (waiter API only)."""

    def __init__(self, binary, db_path, shell="browser", log_path=None):
        self.binary = binary
        self.db_path = db_path
        self.shell = shell
        self.log_path = log_path or db_path + ".log"
        self.proc = None
        self.waiter_port = None
        self.ui_port = None
        self.ui_token = None

    def start(self, timeout=60):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env.update({
            "BRIVEX_DB_PATH": self.db_path,
            "BRIVEX_WAITER_PORT": "0",
            "BRIVEX_ADMIN_PIN": ADMIN_PIN,
            "BRIVEX_WAITER_PIN": WAITER_PIN,
            "BRIVEX_KITCHEN_PIN": KITCHEN_PIN,
        })
        self.log = open(self.log_path, "ab")
        self.proc = subprocess.Popen(
            [self.binary, f"--shell={self.shell}", "--ui-port=0"],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, cwd=os.path.dirname(self.db_path))
        lines = []
        waiter = re.compile(rb"Garson API ba\xc5\x9flat\xc4\xb1ld\xc4\xb1: http://0\.0\.0\.0:(\d+)")
        ui = re.compile(rb"^UI: http://127\.0\.0\.1:(\d+)/\?token=(\S+)")
        deadline = time.monotonic() + timeout
        buf = b""
        fd = self.proc.stdout.fileno()
        while time.monotonic() < deadline:
            need_ui = self.shell == "browser" and self.ui_port is None
            if self.waiter_port is not None and not need_ui:
                break
            ready, _, _ = select.select([fd], [], [], 0.5)
            if not ready:
                if self.proc.poll() is not None:
                    break
                continue
            chunk = os.read(fd, 65536)
            if not chunk:
                break
            self.log.write(chunk)
            buf += chunk
            while b"\n" in buf:
                line, buf = buf.split(b"\n", 1)
                lines.append(line)
                if m := waiter.search(line):
                    self.waiter_port = int(m.group(1))
                if m := ui.search(line):
                    self.ui_port, self.ui_token = int(m.group(1)), m.group(2).decode()
        if self.waiter_port is None or (self.shell == "browser" and self.ui_port is None):
            self.kill9()
            tail = b"\n".join(lines[-20:]).decode(errors="replace")
            raise RuntimeError(f"the program did not start; its output:\n{tail}")
        # Keep draining the output so the program never blocks on a full pipe.
        threading.Thread(target=self._drain, args=(buf,), daemon=True).start()
        self._wait_healthy(deadline)

    def _drain(self, pending):
        log = self.log
        log.write(pending)
        try:
            for chunk in iter(lambda: self.proc.stdout.read1(65536), b""):
                log.write(chunk)
        except (ValueError, OSError):
            pass

    def _wait_healthy(self, deadline):
        while time.monotonic() < deadline:
            try:
                status, _ = raw_request(self.waiter_port, "GET", "/api/health")
                if status == 200:
                    return
            except OSError:
                pass
            time.sleep(0.1)
        raise RuntimeError("the waiter API did not answer /api/health")

    @property
    def pid(self):
        return self.proc.pid

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def rss_kb(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def kill9(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
        if self.proc:
            self.proc.wait()
            try:
                self.proc.stdout.close()
            except OSError:
                pass

    def stop(self, timeout=20):
        """A normal stop (SIGTERM); SIGKILL if it does not end in time."""
        if not self.proc:
            return None
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                self.kill9()
        return self.proc.returncode

    def bridge(self, op, *args, timeout=30):
        """Calls a desktop operation; its error text raises Refused."""
        conn = http.client.HTTPConnection("127.0.0.1", self.ui_port, timeout=timeout)
        try:
            conn.request("POST", f"/bridge/{op}", json.dumps(list(args)),
                         {"Content-Type": "application/json", "X-Brivex-Token": self.ui_token})
            resp = conn.getresponse()
            data = resp.read()
        finally:
            conn.close()
        body = json.loads(data) if data else None
        if resp.status != 200:
            raise Refused(resp.status, (body or {}).get("error", data.decode(errors="replace")))
        return body


def one_tap_items(items):
    """The menu items a handheld adds with one tap: on sale, with no portion
    to choose and no option group that needs a choice."""
    return [i for i in items
            if i.get("available", True) and not i.get("portions")
            and not any((g.get("min") or 0) > 0 for g in i.get("option_groups") or [])]


def raw_request(port, method, path, body=None, headers=None, source=None, timeout=30):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout,
                                      source_address=(source, 0) if source else None)
    try:
        conn.request(method, path, body, headers or {})
        resp = conn.getresponse()
        return resp.status, resp.read()
    finally:
        conn.close()


class Device:
    """A handheld: its own loopback address (127.0.0.x, as a device on the
    restaurant's Wi-Fi has its own), one keep-alive connection, one token."""

    def __init__(self, port, source, timeout=30):
        self.port = port
        self.source = source
        self.timeout = timeout
        self.token = None
        self.user = None
        self.conn = None

    def _connection(self):
        if self.conn is None:
            self.conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=self.timeout,
                                                   source_address=(self.source, 0))
        return self.conn

    def close(self):
        if self.conn is not None:
            self.conn.close()
            self.conn = None

    def call(self, method, path, body=None):
        """JSON in, JSON out. Refused for an error answer; OSError (and
        http.client's errors) when the connection fails, after which the
        outcome of the request is unknown."""
        headers = {"Content-Type": "application/json"}
        if self.token:
            headers["Authorization"] = "Bearer " + self.token
        conn = self._connection()
        try:
            conn.request(method, path, json.dumps(body) if body is not None else None, headers)
            resp = conn.getresponse()
            data = resp.read()
        except (OSError, http.client.HTTPException):
            self.close()
            raise
        if resp.getheader("Connection", "").lower() == "close":
            self.close()
        try:
            parsed = json.loads(data) if data else None
        except ValueError:
            raise Refused(resp.status, f"not JSON: {data[:120]!r}")
        if resp.status != 200:
            message = parsed.get("error") if isinstance(parsed, dict) else str(parsed)
            raise Refused(resp.status, message)
        return parsed

    def login(self, pin=WAITER_PIN):
        out = self.call("POST", "/api/auth/login", {"pin": pin})
        self.token = out["access_token"]
        self.user = out["user"]
        return out


class Listener:
    """A WebSocket client on /ws that records every event it receives, in
    order: (type, order id, digest of the whole message). Answers pings."""

    def __init__(self, port, token, source):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10, source_address=(source, 0))
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET /ws?token={token} HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise RuntimeError("WebSocket handshake: connection closed")
            head += chunk
        if not head.startswith(b"HTTP/1.1 101"):
            raise RuntimeError(f"WebSocket handshake refused: {head[:120]!r}")
        self.buf = bytearray(head.split(b"\r\n\r\n", 1)[1])
        self.sock.setblocking(False)
        self.events = []
        self.closed = False
        self.last_message = time.monotonic()

    def fileno(self):
        return self.sock.fileno()

    def _send_frame(self, opcode, payload):
        mask = os.urandom(4)
        body = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.setblocking(True)
        try:
            self.sock.sendall(bytes([0x80 | opcode, 0x80 | len(payload)]) + mask + body)
        finally:
            self.sock.setblocking(False)

    def on_readable(self):
        try:
            chunk = self.sock.recv(1 << 20)
        except BlockingIOError:
            return
        except OSError:
            chunk = b""
        if not chunk:
            self.closed = True
            return
        self.buf += chunk
        self._parse()

    def _parse(self):
        buf = self.buf
        pos = 0
        while len(buf) - pos >= 2:
            b0, b1 = buf[pos], buf[pos + 1]
            n = b1 & 0x7F
            hdr = 2
            if n == 126:
                if len(buf) - pos < 4:
                    break
                n = int.from_bytes(buf[pos + 2:pos + 4], "big")
                hdr = 4
            elif n == 127:
                if len(buf) - pos < 10:
                    break
                n = int.from_bytes(buf[pos + 2:pos + 10], "big")
                hdr = 10
            if len(buf) - pos < hdr + n:
                break
            payload = bytes(buf[pos + hdr:pos + hdr + n])
            pos += hdr + n
            opcode = b0 & 0x0F
            if opcode == 0x9:
                self._send_frame(0xA, payload)
            elif opcode == 0x8:
                self.closed = True
            elif opcode == 0x1:
                self.events.append(payload)
                self.last_message = time.monotonic()
        del buf[:pos]

    def close(self):
        try:
            self._send_frame(0x8, (1000).to_bytes(2, "big"))
        except OSError:
            pass
        self.sock.close()


class ListenerPool:
    """Runs many listeners on one thread (select loop)."""

    def __init__(self, listeners):
        self.listeners = listeners
        self.stop_flag = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)

    def start(self):
        self.thread.start()

    def _run(self):
        while not self.stop_flag.is_set():
            live = [l for l in self.listeners if not l.closed]
            if not live:
                time.sleep(0.05)
                continue
            ready, _, _ = select.select(live, [], [], 0.2)
            for l in ready:
                l.on_readable()

    def quiet_for(self, seconds, timeout):
        """Waits until no listener has received anything for `seconds`."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            latest = max((l.last_message for l in self.listeners), default=0)
            if time.monotonic() - latest >= seconds:
                return True
            time.sleep(0.1)
        return False

    def stop(self):
        self.stop_flag.set()
        self.thread.join(5)
        for l in self.listeners:
            l.close()


def event_key(raw):
    """(type, order id) of an event message; order id None when it names none."""
    msg = json.loads(raw)
    payload = msg.get("payload")
    oid = None
    if isinstance(payload, dict):
        if isinstance(payload.get("order"), dict):
            oid = payload["order"].get("id")
        elif "order_id" in payload and "order_number" not in payload:
            oid = payload.get("order_id")
        else:
            oid = payload.get("id")
    return msg.get("type"), oid, payload


class ListenerSummary:
    """What one listener received, as sent back by its process: the events'
    (type, order id) in arrival order, a digest of the raw messages, and
    whether the server dropped it."""

    def __init__(self, keys, digest, closed):
        self.keys = keys
        self.digest = digest
        self.closed = closed


def _listener_process(port, tokens, sources, ready, drain, out):
    listeners = [Listener(port, t, s) for t, s in zip(tokens, sources)]
    pool = ListenerPool(listeners)
    pool.start()
    ready.set()
    drain.wait()
    pool.quiet_for(2.0, 120)
    pool.stop_flag.set()
    pool.thread.join(5)
    summaries = []
    for l in listeners:
        keys = [event_key(raw)[:2] for raw in l.events]
        digest = hashlib.sha256(b"\0".join(l.events)).hexdigest()
        summaries.append((keys, digest, l.closed))
        l.close()
    out.send(summaries)
    out.close()


class ListenerGroup:
    """Listeners spread over several processes, so that reading events never
    waits for the clients' own threads (as separate devices would not)."""

    def __init__(self, port, tokens, sources, processes=4):
        ctx = multiprocessing.get_context("fork")
        self.drain = ctx.Event()
        self.procs = []
        n = len(tokens)
        for p in range(processes):
            idx = list(range(p, n, processes))
            if not idx:
                continue
            ready = ctx.Event()
            parent, child = ctx.Pipe(duplex=False)
            proc = ctx.Process(target=_listener_process, daemon=True,
                               args=(port, [tokens[i] for i in idx], [sources[i] for i in idx], ready, self.drain,
                                     child))
            proc.start()
            self.procs.append((proc, ready, parent, idx))
        for proc, ready, _, _ in self.procs:
            if not ready.wait(60):
                raise RuntimeError("a listener process did not connect")

    def collect(self):
        """Waits for the event stream to go quiet and returns one
        ListenerSummary per listener, in the order given."""
        self.drain.set()
        out = {}
        for proc, _, parent, idx in self.procs:
            summaries = parent.recv()
            proc.join(30)
            for i, (keys, digest, closed) in zip(idx, summaries):
                out[i] = ListenerSummary([tuple(k) for k in keys], digest, closed)
        return [out[i] for i in sorted(out)]
