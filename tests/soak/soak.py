#!/usr/bin/env python3
"""Soak: a Friday night on loopback. The real program (browser shell, so the
desktop bridge is reachable) on a fresh database; N handhelds, each with its
own 127.0.x.y address, token and keep-alive connection, run a fixed number of
mixed waiter operations (paired devices share a table, so two of them open
and fill one order at once); one desk takes item and whole payments, splits
lines and cancels through the bridge; L WebSocket listeners record every
event. Then the invariants are checked straight from the database file and
the event logs, and printed. Fixed seed; bounded in operations and time.

    tests/soak/soak.py [--devices 20] [--ops 1000] [--listeners 50] [--seed 17]

Exit status 0 only when every invariant held."""
import argparse
import json
import os
import random
import shutil
import sys
import tempfile
import threading
import time
from collections import Counter, defaultdict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import ADMIN_PIN, Device, ListenerGroup, Program, Refused, one_tap_items  # noqa: E402
import invariants  # noqa: E402
from workload import TAG, Handheld, Ledger  # noqa: E402

class Desk(threading.Thread):
    """The cashier: through the desktop bridge, pays chosen lines or whole
    orders (sometimes after splitting a line), cancels a line or an order."""

    def __init__(self, program, ledger, user_id, seed, stop):
        super().__init__(daemon=True)
        self.program = program
        self.ledger = ledger
        self.user_id = user_id
        self.rng = random.Random(seed * 7919)
        self.stop = stop
        self.name = "desk"

    def call(self, name, op, *args):
        try:
            out = self.program.bridge(op, *args)
            self.ledger.count(f"desk {name}", "ok")
            return out
        except Refused:
            self.ledger.count(f"desk {name}", "refused")
            raise
        except Exception:
            self.ledger.count(f"desk {name}", "failed")
            raise

    def run(self):
        try:
            while not self.stop.is_set():
                self.step()
                time.sleep(self.rng.uniform(0.005, 0.03))
        except Exception as e:
            with self.ledger.lock:
                self.ledger.failures.append(f"desk: {type(e).__name__}: {e}")

    def step(self):
        orders = self.call("read", "GetOpenOrders")
        if not orders:
            return
        order = self.rng.choice(orders)
        oid = order["id"]
        unpaid = [l for l in order.get("items") or [] if l["status"] not in ("new", "paid", "cancelled")]
        kind = self.rng.choices(["items", "split", "whole", "cancel_item", "cancel"], [40, 15, 30, 10, 5])[0]
        try:
            if kind == "items" and unpaid:
                chosen = self.rng.sample(unpaid, k=self.rng.randint(1, len(unpaid)))
                balance = self.call("read", "GetOrderBalance", oid)
                r = self.call("pay_items", "ProcessPaymentForItems", oid, [l["id"] for l in chosen],
                              self.rng.choice(["cash", "card"]), balance["remaining"], self.user_id)
                self.after_payment(oid, r, items=True)
            elif kind == "split":
                big = [l for l in unpaid if l["quantity"] >= 2]
                if not big:
                    return
                line = self.rng.choice(big)
                new = self.call("split", "SplitItemForPayment", line["id"], 1)
                with self.ledger.lock:
                    tag = self.ledger.line_tag.get(line["id"])
                    if tag:
                        self.ledger.adds[tag]["splits"] += 1
                        self.ledger.line_tag[new["id"]] = tag
                balance = self.call("read", "GetOrderBalance", oid)
                r = self.call("pay_items", "ProcessPaymentForItems", oid, [new["id"]], "cash",
                              balance["remaining"], self.user_id)
                self.after_payment(oid, r, items=True)
            elif kind == "whole" and order.get("items"):
                balance = self.call("read", "GetOrderBalance", oid)
                if balance["remaining"] <= 0:
                    return
                r = self.call("pay_whole", "ProcessPayment", oid, "card", balance["remaining"], self.user_id)
                self.after_payment(oid, r, items=False)
            elif kind == "cancel_item" and unpaid:
                line = self.rng.choice(unpaid)
                o = self.call("cancel_item", "CancelOrderItem", line["id"])
                self.ledger.event("desk", o["id"], "order.item_cancelled")
            elif kind == "cancel":
                self.call("cancel", "CancelOrder", oid)
                self.ledger.event("desk", oid, "order.cancelled")
        except Refused:
            pass

    def after_payment(self, oid, result, items):
        closed = bool(result.get("is_closed"))
        if closed:
            kind = "payment.completed"
        else:
            kind = "order.updated" if items else "payment.received"
        self.ledger.event("desk", oid, kind)


def check_events(ledger, listeners):
    """No event lost, all listeners saw the same stream, and each device's
    events arrive in the order it made its calls."""
    results = []
    reference = listeners[0].keys if listeners else []
    same = all(l.keys == reference for l in listeners)
    digests = {l.digest for l in listeners}
    results.append(("every listener received the same events in the same order",
                    same and len(digests) == 1,
                    "" if same else f"stream lengths {sorted({len(l.keys) for l in listeners})}"))
    received = defaultdict(Counter)
    for t, o in reference:
        received[o][t] += 1
    lost = []
    for oid, want in ledger.expected.items():
        for kind, n in want.items():
            if received[oid][kind] < n:
                lost.append(f"{oid[:8]} {kind}: {received[oid][kind]}/{n}")
    results.append(("no event lost: every confirmed change reached the listeners", not lost, "; ".join(lost[:6])))
    created = [o for o in ledger.orders if received[o]["order.created"] != 1]
    results.append(("each order announced as created exactly once", not created,
                     "; ".join(f"{o[:8]}: {received[o]['order.created']}" for o in created[:6])))
    out_of_order = []
    for who, wanted in ledger.device_events.items():
        i = 0
        for key in reference:
            if i < len(wanted) and (key[1], key[0]) == wanted[i]:
                i += 1
        if i < len(wanted):
            out_of_order.append(f"{who}: {i}/{len(wanted)} in order")
    results.append(("each client's events arrive in the order of its calls", not out_of_order,
                    "; ".join(out_of_order[:6])))
    dropped = [i for i, l in enumerate(listeners) if l.closed]
    results.append(("no listener was dropped", not dropped, f"listeners {dropped[:10]} closed"))
    return results, len(reference)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--devices", type=int, default=20)
    ap.add_argument("--ops", type=int, default=1000, help="operations per device")
    ap.add_argument("--listeners", type=int, default=50)
    ap.add_argument("--seed", type=int, default=17)
    ap.add_argument("--bin", default=os.path.join(os.path.dirname(__file__), "..", "..", "build", "brivex"))
    ap.add_argument("--time-limit", type=float, default=3600, help="seconds before the run is called failed")
    ap.add_argument("--keep", action="store_true", help="keep the database and log")
    args = ap.parse_args()

    work = tempfile.mkdtemp(prefix="brivex-soak-")
    db = os.path.join(work, "soak.db")
    program = Program(os.path.abspath(args.bin), db, shell="browser")
    started = time.monotonic()
    program.start()
    ok = False
    try:
        ok = run(args, program, db, started)
    finally:
        program.stop()
        if args.keep or not ok:
            print(f"soak: database and log kept in {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)
    sys.exit(0 if ok else 1)


def run(args, program, db, started):
    ledger = Ledger()
    desk_user = program.bridge("Login", ADMIN_PIN)["user"]["id"]

    def address(kind, i):
        return f"127.{kind}.{1 + i // 250}.{1 + i % 250}"

    devices = [Device(program.waiter_port, address(10, i)) for i in range(args.devices)]
    for d in devices:
        d.login()
    items = one_tap_items(devices[0].call("GET", "/api/menu-items"))
    tables = devices[0].call("GET", "/api/tables")
    if not items or len(tables) < 2:
        print("soak: the demo menu or tables are missing")
        return False
    pairs = max(1, (args.devices + 1) // 2)
    home = tables[:min(pairs, len(tables) - 1)]
    spare = tables[len(home):]

    group = ListenerGroup(program.waiter_port, [devices[j % len(devices)].token for j in range(args.listeners)],
                          [address(20, j) for j in range(args.listeners)])

    rss_start = program.rss_kb()
    stop_desk = threading.Event()
    desk = Desk(program, ledger, desk_user, args.seed, stop_desk)
    hands = [Handheld(i, d, ledger, home, spare, items, args.ops, args.seed) for i, d in enumerate(devices)]
    t0 = time.monotonic()
    desk.start()
    for h in hands:
        h.start()
    rss_peak = rss_start
    deadline = started + args.time_limit
    while any(h.is_alive() for h in hands) and time.monotonic() < deadline:
        time.sleep(0.5)
        rss_peak = max(rss_peak, program.rss_kb())
    timed_out = any(h.is_alive() for h in hands)
    stop_desk.set()
    desk.join(30)
    elapsed = time.monotonic() - t0
    listeners = group.collect()
    alive = program.alive()
    health = None
    if alive:
        health = devices[0].call("GET", "/api/health")
    time.sleep(1.0)
    rss_end = program.rss_kb() if program.alive() else 0

    event_results, n_events = check_events(ledger, listeners)
    # A normal stop first, so the file is read as the program left it.
    code = program.stop()
    db_results = invariants.database_checks(db)
    ledger_result = invariants.ledger_check(db, TAG, ledger.adds)

    results = [("every device finished its operations in time", not timed_out, ""),
               ("no client saw a transport failure or a malformed answer", not ledger.failures,
                "; ".join(ledger.failures[:6])),
               ("the program stayed up and answered /api/health", alive and health and health.get("status") == "ok",
                f"health={health}")]
    results += [ledger_result] + db_results + event_results
    bound_kb = max(2 * rss_start, rss_start + 96 * 1024)
    results.append((f"memory back to a bounded level (end {rss_end // 1024} MB <= {bound_kb // 1024} MB)",
                    0 < rss_end <= bound_kb, f"start {rss_start // 1024} MB, peak {rss_peak // 1024} MB"))
    results.append(("the program stopped cleanly", code == 0, f"exit code {code}"))

    hand_ops = sum(n for k, n in ledger.ops.items() if not k.startswith("desk"))
    desk_ops = sum(n for k, n in ledger.ops.items() if k.startswith("desk"))
    confirmed_adds = sum(1 for a in ledger.adds.values() if a["confirmed"])
    print(f"soak: seed {args.seed}, {args.devices} handhelds x {args.ops} operations, 1 desk, "
          f"{args.listeners} listeners, {elapsed:.1f} s")
    print(f"soak: {hand_ops} handheld requests, {desk_ops} desk calls "
          f"({hand_ops / max(elapsed, 1e-9):.0f} handheld requests/s), {len(ledger.orders)} orders, "
          f"{confirmed_adds} confirmed adds, {sum(a['splits'] for a in ledger.adds.values())} splits")
    print(f"soak: {n_events} events per listener, {n_events * len(listeners)} delivered in all")
    print(f"soak: memory {rss_start // 1024} MB at start, {rss_peak // 1024} MB peak, {rss_end // 1024} MB at the end")
    for k in sorted(ledger.ops):
        print(f"soak:   {k}: {ledger.ops[k]}")
    held = 0
    for name, ok, detail in results:
        held += bool(ok)
        print(f"soak: [{'held' if ok else 'BROKEN'}] {name}" + ("" if ok or not detail else f" — {detail}"))
    print(f"soak: {held} passed, {len(results) - held} failed")
    return held == len(results)


if __name__ == "__main__":
    main()
