#!/usr/bin/env python3
"""Event fan-out latency of the waiter API: N WebSocket clients on /ws, then
repeated add-item requests; for each, the time from sending the request to
the event reaching the last client. Loopback only; standard library only."""
import base64
import http.client
import json
import os
import selectors
import socket
import statistics
import struct
import sys
import threading
import time

HOST = "127.0.0.1"


def api(port, method, path, body=None, token=None):
    conn = http.client.HTTPConnection(HOST, port, timeout=30)
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = "Bearer " + token
    conn.request(method, path, json.dumps(body) if body is not None else None, headers)
    resp = conn.getresponse()
    data = resp.read()
    conn.close()
    if resp.status != 200:
        raise SystemExit(f"{method} {path}: {resp.status} {data!r}")
    return json.loads(data)


class WsClient:
    def __init__(self, port, token):
        self.sock = socket.create_connection((HOST, port), timeout=10)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET /ws?token={token} HTTP/1.1\r\nHost: {HOST}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise SystemExit("handshake failed")
            head += chunk
        if not head.startswith(b"HTTP/1.1 101"):
            raise SystemExit(f"handshake refused: {head[:80]!r}")
        self.buf = head.split(b"\r\n\r\n", 1)[1]
        self.sock.setblocking(False)
        self.added = 0

    def pong(self, payload):
        mask = os.urandom(4)
        body = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.setblocking(True)
        self.sock.sendall(bytes([0x8A, 0x80 | len(payload)]) + mask + body)
        self.sock.setblocking(False)

    def feed(self):
        """Reads what is there; returns how many item_added events arrived."""
        try:
            data = self.sock.recv(1 << 20)
        except BlockingIOError:
            return 0
        if not data:
            raise SystemExit("server closed a client")
        self.buf += data
        got = 0
        while len(self.buf) >= 2:
            opcode = self.buf[0] & 0x0F
            n = self.buf[1] & 0x7F
            off = 2
            if n == 126:
                if len(self.buf) < 4:
                    break
                n = struct.unpack(">H", self.buf[2:4])[0]
                off = 4
            elif n == 127:
                if len(self.buf) < 10:
                    break
                n = struct.unpack(">Q", self.buf[2:10])[0]
                off = 10
            if len(self.buf) < off + n:
                break
            payload = self.buf[off:off + n]
            self.buf = self.buf[off + n:]
            if opcode == 0x9:
                self.pong(payload)
            elif opcode == 0x1 and b'"order.item_added"' in payload:
                got += 1
        self.added += got
        return got


def main():
    port = int(sys.argv[1])
    pin = sys.argv[2]
    clients_n = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 100
    login = api(port, "POST", "/api/auth/login", {"pin": pin})
    token = login["access_token"]
    items = api(port, "GET", "/api/menu-items", token=token)
    order = api(port, "POST", "/api/orders", {"table_id": ""}, token=token)

    clients = [WsClient(port, token) for _ in range(clients_n)]
    sel = selectors.DefaultSelector()
    for c in clients:
        sel.register(c.sock, selectors.EVENT_READ, c)
    time.sleep(0.5)

    latencies = []
    for r in range(rounds):
        target = r + 1
        t0 = time.perf_counter()
        done = threading.Event()
        body = {"order_id": order["id"], "menu_item_id": items[r % len(items)]["id"], "quantity": 1}
        t = threading.Thread(target=lambda: (api(port, "POST", "/api/orders/add-item", body, token), done.set()))
        t.start()
        waiting = sum(1 for c in clients if c.added < target)
        while waiting:
            for key, _ in sel.select(timeout=10):
                c = key.data
                before = c.added
                c.feed()
                if before < target <= c.added:
                    waiting -= 1
        latencies.append((time.perf_counter() - t0) * 1000)
        t.join()
    api(port, "POST", "/api/orders/cancel", {"order_id": order["id"]}, token)
    latencies.sort()
    p50 = statistics.median(latencies)
    p99 = latencies[min(len(latencies) - 1, int(len(latencies) * 0.99))]
    print(f"fan-out: {clients_n} clients, {rounds} add-item requests: "
          f"request → event at last client p50 {p50:.2f} ms, p99 {p99:.2f} ms")


if __name__ == "__main__":
    main()
