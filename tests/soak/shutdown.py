#!/usr/bin/env python3
"""Orderly stop: the real program (headless) on one database file, several
handhelds adding lines through the waiter API as fast as they can, SIGTERM in
the middle of the burst. Each round must end with exit status 0 within the
time limit, leave no write-ahead log beside the file (the database was
checkpointed and closed), and keep every line the server acknowledged with
HTTP 200. The program is then started again on the same file, for the next
round. Fixed seed.

    tests/soak/shutdown.py [--rounds 3] [--writers 4] [--limit 5]

Exit status 0 only when every round held."""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Device, Program, Refused, one_tap_items  # noqa: E402
import invariants  # noqa: E402

TAG = "sd"  # prefix of every note this test writes: sd<round>-<writer>-<n>


class Writer(threading.Thread):
    """Adds one line after another to its own table's order; keeps the tags
    the server acknowledged (200) and counts what was refused or lost."""

    def __init__(self, rnd, index, device, table, items, seed):
        super().__init__(daemon=True)
        self.rnd, self.index, self.device, self.table, self.items = rnd, index, device, table, items
        self.rng = random.Random(seed)
        self.acknowledged = {}  # tag → line id
        self.refused = 0
        self.failed = 0
        self.problems = []

    def run(self):
        try:
            order = self.device.call("POST", "/api/orders", {"table_id": self.table["id"], "order_type": "dine_in"})
        except (Refused, OSError) as e:
            self.problems.append(f"writer {self.index}: could not open an order: {e}")
            return
        seq = 0
        while True:
            seq += 1
            tag = f"{TAG}{self.rnd}-{self.index}-{seq}"
            item = self.rng.choice(self.items)
            try:
                o = self.device.call("POST", "/api/orders/add-item", {
                    "order_id": order["id"], "menu_item_id": item["id"], "quantity": 1, "note": tag})
            except Refused:
                # The stopping program answers 503 or similar: not acknowledged.
                self.refused += 1
                continue
            except OSError:
                # The connection was closed: the program has stopped serving.
                self.failed += 1
                return
            lines = [l for l in o.get("items") or [] if l.get("note") == tag]
            if len(lines) != 1:
                self.problems.append(f"{tag}: the answer holds {len(lines)} lines with its note")
                continue
            self.acknowledged[tag] = lines[0]["id"]


def run_round(binary, db, rnd, writers, rng, limit):
    """Returns (problems, acknowledged count, seconds to exit)."""
    program = Program(binary, db, shell="headless", log_path=f"{db}.{rnd}.log")
    program.start()
    problems = []
    try:
        devices = [Device(program.waiter_port, f"127.31.{rnd % 250 + 1}.{i + 1}", timeout=10) for i in range(writers)]
        for d in devices:
            d.login()
        items = one_tap_items(devices[0].call("GET", "/api/menu-items"))
        tables = devices[0].call("GET", "/api/tables")
        if len(tables) < writers:
            return [f"only {len(tables)} tables for {writers} writers"], 0, 0.0
        # A table of its own per writer, so no add waits on another's order.
        free = [t for t in tables if not t.get("active_order_id")] or tables
        hands = [Writer(rnd, i, d, free[i % len(free)], items, rng.randrange(1 << 30))
                 for i, d in enumerate(devices)]
        for h in hands:
            h.start()
        time.sleep(rng.uniform(0.6, 1.5))
        acked_before = sum(len(h.acknowledged) for h in hands)
        started = time.monotonic()
        program.proc.send_signal(signal.SIGTERM)
        try:
            status = program.proc.wait(limit)
        except subprocess.TimeoutExpired:
            status = None
        took = time.monotonic() - started
        if status is None:
            problems.append(f"still running {limit} s after SIGTERM")
            program.kill9()
        elif status != 0:
            problems.append(f"exit status {status}, want 0")
        for h in hands:
            h.join(15)
            problems.extend(h.problems)
        if acked_before == 0:
            problems.append("no add was acknowledged before the stop: the burst never started")
    finally:
        program.kill9()

    # Looked at before anything opens the file: a reader would make a log.
    if os.path.exists(db + "-wal"):
        problems.append(f"{os.path.basename(db)}-wal left behind ({os.path.getsize(db + '-wal')} bytes)")
    # Read-write, as the program opens it: a read-only open of a file in WAL
    # mode needs the log files that must be gone by now.
    for name, ok, detail in invariants.database_checks(db, readonly=False):
        if not ok:
            problems.append(f"{name}: {detail}")
    acknowledged = {}
    for h in hands:
        acknowledged.update(h.acknowledged)
    found = invariants.lines_by_tag(db, f"{TAG}{rnd}-")
    missing = [t for t, line in acknowledged.items() if [l for l in found.get(t, []) if l[0] == line] == []]
    if missing:
        problems.append(f"{len(missing)} acknowledged lines missing, e.g. {missing[:5]}")
    doubled = [t for t, ls in found.items() if len(ls) > 1]
    if doubled:
        problems.append(f"lines written twice: {doubled[:5]}")
    # The harness copies the output in the background; its last line comes
    # shortly after the exit.
    log = ""
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        program.log.flush()
        with open(program.log_path, "rb") as f:
            log = f.read().decode(errors="replace")
        if "Brivex kapandı" in log:
            break
        time.sleep(0.05)
    if "Veritabanı kapatıldı" not in log:
        problems.append("the log does not say the database was closed")
    refused = sum(h.refused for h in hands)
    print(f"shutdown: round {rnd}: {len(acknowledged)} adds acknowledged, {refused} refused while stopping, "
          f"exit after {took:.2f} s" + ("" if not problems else f"; {len(problems)} problem(s)"))
    return problems, len(acknowledged), took


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--writers", type=int, default=4)
    ap.add_argument("--seed", type=int, default=23)
    ap.add_argument("--limit", type=float, default=5.0, help="longest time from SIGTERM to exit (s)")
    ap.add_argument("--bin", default=os.path.join(os.path.dirname(__file__), "..", "..", "build", "brivex"))
    ap.add_argument("--keep", action="store_true")
    args = ap.parse_args()

    rng = random.Random(args.seed)
    work = tempfile.mkdtemp(prefix="brivex-shutdown-")
    db = os.path.join(work, "shutdown.db")
    failed_rounds = 0
    for rnd in range(1, args.rounds + 1):
        problems, _, _ = run_round(os.path.abspath(args.bin), db, rnd, args.writers, rng, args.limit)
        for p in problems:
            print(f"shutdown:   BROKEN {p}")
        if problems:
            failed_rounds += 1
    print(f"shutdown: {args.rounds - failed_rounds} passed, {failed_rounds} failed")
    if args.keep or failed_rounds:
        print(f"shutdown: database and logs kept in {work}")
    else:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(0 if failed_rounds == 0 else 1)


if __name__ == "__main__":
    main()
