#!/usr/bin/env python3
"""Connection flood: the real program (browser shell) while strangers on the
network hold every socket they can, and a logged-in handheld keeps working.

The attackers (a separate process, one asyncio loop) keep, for the whole run:
idle connections from many addresses that never send a byte; connections
that send a request line and then one header byte a second; WebSockets of
one user (the kitchen's token) opened again and again; and idle local
connections to the desk's loopback server. Whatever the server closes is
opened again after a short pause, so the pressure never lets up.

Meanwhile the handheld (its own address, a waiter's login) reads the tables
on its keep-alive connection, now and then on a brand-new connection, adds a
line and waits for that line's event on its WebSocket; the desk calls the
bridge and loads the launch token's page. Every one of those must succeed,
and the 99th percentile of the handheld's answers and of its events must
stay under the bound. Before the flood, deeply nested JSON bodies must be
refused and leave the program no larger than it was.

    tests/soak/flood.py [--seconds 20] [--idle 2000] [--idle-addresses 200]
                        [--slow 600] [--sockets 500] [--local 70] [--p99-ms 100]

Exit status 0 only when every check held."""
import argparse
import asyncio
import base64
import http.client
import json
import multiprocessing
import os
import resource
import select
import shutil
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import ADMIN_PIN, KITCHEN_PIN, Device, Listener, Program, Refused, raw_request, one_tap_items  # noqa: E402

HANDHELD = "127.0.0.2"
HANDHELD_EVENTS = "127.0.0.3"
KITCHEN = "127.0.0.4"
WS_ADDRESSES = 5  # the one user's WebSockets come from this many devices
REOPEN_AFTER = 2.0  # seconds an attacker waits before reopening what the server closed


def raise_file_limit():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < hard:
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    return resource.getrlimit(resource.RLIMIT_NOFILE)[0]


def percentile(values, p):
    if not values:
        return 0.0
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * p / 100))]


# ---- the attackers ---------------------------------------------------------

class Tally:
    def __init__(self):
        self.opened = 0  # connections made
        self.closed_by_server = 0
        self.refused = 0  # answered 503
        self.open_now = 0
        self.ws_open_now = 0
        self.ws_accepted = 0


async def hold(port, source, stop, tally, opening=b"", trickle=None, websocket=False):
    """Keeps one connection of the given kind open, reopening it whenever the
    server closes it."""
    while not stop.is_set():
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", port, local_addr=(source, 0))
        except OSError:
            await asyncio.sleep(REOPEN_AFTER)
            continue
        tally.opened += 1
        tally.open_now += 1
        counted_ws = False
        try:
            if opening:
                writer.write(opening)
            got = b""
            while not stop.is_set():
                try:
                    chunk = await asyncio.wait_for(reader.read(4096), timeout=trickle or 1.0)
                except asyncio.TimeoutError:
                    if trickle:
                        writer.write(b"X")
                    continue
                if not chunk:
                    tally.closed_by_server += 1
                    break
                got += chunk
                if got.startswith(b"HTTP/1.1 503"):
                    tally.refused += 1
                if websocket and not counted_ws and got.startswith(b"HTTP/1.1 101"):
                    counted_ws = True
                    tally.ws_accepted += 1
                    tally.ws_open_now += 1
                got = got[-64:] if not got.startswith(b"HTTP/1.1 101") else b"HTTP/1.1 101"
        except OSError:
            tally.closed_by_server += 1
        finally:
            tally.open_now -= 1
            if counted_ws:
                tally.ws_open_now -= 1
            writer.close()
        await asyncio.sleep(REOPEN_AFTER)


def attackers(waiter_port, ui_port, kitchen_token, args, ready, stop_evt, out):
    raise_file_limit()
    tally = Tally()

    async def main():
        stop = asyncio.Event()
        tasks = []
        per = max(1, args.idle // args.idle_addresses)
        for a in range(args.idle_addresses):
            source = f"127.1.{1 + a // 250}.{1 + a % 250}"
            tasks += [hold(waiter_port, source, stop, tally) for _ in range(per)]
        for i in range(args.slow):
            source = f"127.2.0.{1 + i % 60}"
            tasks.append(hold(waiter_port, source, stop, tally,
                              opening=b"GET /api/tables HTTP/1.1\r\nX-Slow: ", trickle=1.0))
        key = base64.b64encode(os.urandom(16)).decode()
        upgrade = (f"GET /ws?token={kitchen_token} HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\n"
                   f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode()
        for i in range(args.sockets):
            tasks.append(hold(waiter_port, f"127.3.0.{1 + i % WS_ADDRESSES}", stop, tally, opening=upgrade,
                              websocket=True))
        for _ in range(args.local):
            tasks.append(hold(ui_port, "127.0.0.1", stop, tally))
        running = [asyncio.ensure_future(t) for t in tasks]
        # Let every connection be attempted once before the measurements.
        await asyncio.sleep(3)
        ready.set()
        samples = []
        while not stop_evt.is_set():
            await asyncio.sleep(0.5)
            samples.append((tally.open_now, tally.ws_open_now))
        stop.set()
        for t in running:
            t.cancel()
        await asyncio.gather(*running, return_exceptions=True)
        return samples

    samples = asyncio.run(main())
    out.send({"opened": tally.opened, "closed_by_server": tally.closed_by_server, "refused": tally.refused,
              "ws_accepted": tally.ws_accepted, "samples": samples})
    out.close()


# ---- the handheld and the desk ---------------------------------------------

def wait_event(listener, note, deadline):
    """Reads the listener until an event naming `note` arrives; its arrival
    time, or None."""
    while time.monotonic() < deadline and not listener.closed:
        for raw in listener.events:
            if f"\"{note}\"".encode() in raw:
                listener.events.clear()
                return time.monotonic()
        listener.events.clear()
        ready, _, _ = select.select([listener], [], [], max(0.0, deadline - time.monotonic()))
        if ready:
            listener.on_readable()
    return None


def deep_bodies(program, problems, count=48, depth=1_000_000):
    # Four senders, twelve bodies each, one after another.
    """Nested bodies are refused before parsing and the memory goes back."""
    before = program.rss_kb()
    body = b'{"pin":' + b"[" * depth
    statuses = []

    def send(source):
        for _ in range(count // 4):
            status, data = raw_request(program.waiter_port, "POST", "/api/auth/login", body,
                                       {"Content-Type": "application/json"}, source=source)
            statuses.append((status, data))

    threads = [threading.Thread(target=send, args=(f"127.0.0.{10 + i}",)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    time.sleep(0.5)
    after = program.rss_kb()
    wrong = [s for s, d in statuses if s != 400 or "iç içe" not in d.decode(errors="replace")]
    if wrong or len(statuses) != count:
        problems.append(f"deep JSON: {len(wrong)} of {count} bodies not refused with 400 (statuses {wrong[:5]})")
    grown_mb = (after - before) / 1024
    print(f"flood: deep JSON x{count}: RSS {before // 1024} MB -> {after // 1024} MB")
    if grown_mb > 64:
        problems.append(f"deep JSON: the program grew by {grown_mb:.0f} MB and kept it")


def run(args, program, problems):
    handheld = Device(program.waiter_port, HANDHELD, timeout=10)
    handheld.login()
    kitchen = Device(program.waiter_port, KITCHEN, timeout=10)
    kitchen.login(KITCHEN_PIN)
    items = one_tap_items(handheld.call("GET", "/api/menu-items"))
    tables = handheld.call("GET", "/api/tables")
    order = handheld.call("POST", "/api/orders", {"table_id": tables[0]["id"], "order_type": "dine_in"})
    listener = Listener(program.waiter_port, handheld.token, HANDHELD_EVENTS)
    program.bridge("Login", ADMIN_PIN)

    deep_bodies(program, problems)

    ctx = multiprocessing.get_context("fork")
    ready, stop = ctx.Event(), ctx.Event()
    parent, child = ctx.Pipe(duplex=False)
    proc = ctx.Process(target=attackers, daemon=True,
                       args=(program.waiter_port, program.ui_port, kitchen.token, args, ready, stop, child))
    proc.start()
    if not ready.wait(60):
        problems.append("the attackers did not start")
        proc.kill()
        return
    print(f"flood: {args.idle} idle from {args.idle_addresses} addresses, {args.slow} slow headers, "
          f"{args.sockets} WebSockets of one user, {args.local} idle local: measuring for {args.seconds}s")

    answers, events, desk = [], [], []
    failures = []
    end = time.monotonic() + args.seconds
    rnd = 0
    while time.monotonic() < end:
        rnd += 1
        try:
            if rnd % 5 == 0:
                handheld.close()  # the next request comes on a new connection
            t0 = time.monotonic()
            handheld.call("GET", "/api/tables")
            answers.append(time.monotonic() - t0)

            note = f"fl{rnd}"
            t0 = time.monotonic()
            handheld.call("POST", "/api/orders/add-item",
                          {"order_id": order["id"], "menu_item_id": items[rnd % len(items)]["id"], "quantity": 1,
                           "note": note})
            answers.append(time.monotonic() - t0)
            arrived = wait_event(listener, note, t0 + 5)
            if arrived is None:
                failures.append(f"round {rnd}: no event for {note}")
            else:
                events.append(arrived - t0)

            if rnd % 10 == 0:
                t0 = time.monotonic()
                program.bridge("GetOpenOrders", timeout=10)
                status, _ = raw_request(program.ui_port, "GET", f"/?token={program.ui_token}", timeout=10)
                if status != 200:
                    failures.append(f"round {rnd}: the desk's page answered {status}")
                desk.append(time.monotonic() - t0)
            if rnd == 50:
                # A WebSocket opened in the middle of the flood works too.
                listener.close()
                listener = Listener(program.waiter_port, handheld.token, HANDHELD_EVENTS)
        except (Refused, OSError, http.client.HTTPException, RuntimeError) as e:
            failures.append(f"round {rnd}: {type(e).__name__}: {e}")
        time.sleep(0.05)

    stop.set()
    tally = parent.recv() if parent.poll(60) else {}
    proc.join(30)
    listener.close()

    p99a, p99e = percentile(answers, 99) * 1000, percentile(events, 99) * 1000
    print(f"flood: {rnd} rounds; answers p50 {percentile(answers, 50) * 1000:.1f} ms p99 {p99a:.1f} ms; "
          f"events p50 {percentile(events, 50) * 1000:.1f} ms p99 {p99e:.1f} ms; "
          f"desk p99 {percentile(desk, 99) * 1000:.1f} ms over {len(desk)} calls")
    samples = tally.get("samples") or [(0, 0)]
    held = sorted(ws for _, ws in samples[2:] or samples)
    ws_peak, ws_median = held[-1], held[len(held) // 2]
    print(f"flood: attackers opened {tally.get('opened')} connections, the server closed "
          f"{tally.get('closed_by_server')}, refused {tally.get('refused')}; their WebSockets open at most "
          f"{ws_peak}, {ws_median} at the median "
          f"(of {tally.get('ws_accepted')} accepted)")
    for f in failures[:10]:
        problems.append(f)
    if len(failures) > 10:
        problems.append(f"... and {len(failures) - 10} more failures")
    if rnd < 20:
        problems.append(f"only {rnd} rounds in {args.seconds}s")
    if p99a >= args.p99_ms:
        problems.append(f"handheld answers p99 {p99a:.1f} ms >= {args.p99_ms} ms")
    if p99e >= args.p99_ms:
        problems.append(f"handheld events p99 {p99e:.1f} ms >= {args.p99_ms} ms")
    # Four per device of the user, plus a few the attackers have not yet
    # seen closed (their one loop runs behind under its own flood).
    if ws_median > 4 * WS_ADDRESSES + 8:
        problems.append(f"one user held {ws_median} WebSockets at once (at the median)")
    if not tally.get("closed_by_server"):
        problems.append("the server never closed an attacker's connection: the flood did not press")
    if not program.alive():
        problems.append("the program died")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--seconds", type=float, default=20)
    ap.add_argument("--idle", type=int, default=2000)
    ap.add_argument("--idle-addresses", type=int, default=200)
    ap.add_argument("--slow", type=int, default=600)
    ap.add_argument("--sockets", type=int, default=500)
    ap.add_argument("--local", type=int, default=70)
    ap.add_argument("--p99-ms", type=float, default=100)
    ap.add_argument("--bin", default=os.path.join(os.path.dirname(__file__), "..", "..", "build", "brivex"))
    ap.add_argument("--keep", action="store_true")
    args = ap.parse_args()

    need = args.idle + args.slow + args.sockets + args.local + 256
    have = raise_file_limit()
    if have < need:
        print(f"flood: the open-file limit is {have}, the flood needs about {need}")
        sys.exit(1)

    work = tempfile.mkdtemp(prefix="brivex-flood-")
    db = os.path.join(work, "flood.db")
    program = Program(os.path.abspath(args.bin), db, shell="browser")
    problems = []
    try:
        program.start()
        run(args, program, problems)
    finally:
        program.stop()
    for p in problems:
        print(f"flood:   BROKEN {p}")
    print("flood: " + ("held" if not problems else f"{len(problems)} problems"))
    if args.keep or problems:
        print(f"flood: database and log kept in {work}")
    else:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(0 if not problems else 1)


if __name__ == "__main__":
    main()
