#!/usr/bin/env python3
"""Crash consistency: the real program (headless) on one database file, several
handhelds writing through the waiter API, SIGKILL at a random moment, then the
file is checked as the program left it (PRAGMA integrity_check, the order
invariants, and every write acknowledged before the kill still there), the
program restarted on it, and so on for several rounds. Fixed seed.

    tests/soak/crash.py [--rounds 5] [--writers 4] [--seed 17]

Exit status 0 only when every round held."""
import argparse
import os
import random
import shutil
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Device, Program, one_tap_items  # noqa: E402
import invariants  # noqa: E402
from workload import TAG, Handheld, Ledger  # noqa: E402


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--writers", type=int, default=4)
    ap.add_argument("--seed", type=int, default=17)
    ap.add_argument("--min-run", type=float, default=0.3, help="shortest time of writing before a kill (s)")
    ap.add_argument("--max-run", type=float, default=2.5, help="longest time of writing before a kill (s)")
    ap.add_argument("--bin", default=os.path.join(os.path.dirname(__file__), "..", "..", "build", "brivex"))
    ap.add_argument("--keep", action="store_true")
    args = ap.parse_args()

    rng = random.Random(args.seed)
    work = tempfile.mkdtemp(prefix="brivex-crash-")
    db = os.path.join(work, "crash.db")
    ledger = Ledger()
    survived = 0
    broken = []
    total_requests = 0
    program = None
    try:
        for rnd in range(1, args.rounds + 1):
            program = Program(os.path.abspath(args.bin), db, shell="headless")
            program.start()
            devices = [Device(program.waiter_port, f"127.30.{rnd % 250 + 1}.{i + 1}", timeout=10)
                       for i in range(args.writers)]
            for d in devices:
                d.login()
            items = one_tap_items(devices[0].call("GET", "/api/menu-items"))
            tables = devices[0].call("GET", "/api/tables")
            home = tables[:max(1, min((args.writers + 1) // 2, len(tables) - 1))]
            spare = tables[len(home):]
            stop = threading.Event()
            # Each round continues the same ledger: acknowledged writes of
            # earlier rounds must survive later kills too.
            hands = [Handheld(i + rnd * 100, d, ledger, home, spare, items, 10 ** 9, args.seed + rnd, stop)
                     for i, d in enumerate(devices)]
            for h in hands:
                h.start()
            before = sum(ledger.ops.values())
            time.sleep(rng.uniform(args.min_run, args.max_run))
            stop.set()
            program.kill9()
            for h in hands:
                h.join(30)
            requests = sum(ledger.ops.values()) - before
            total_requests += requests

            results = invariants.database_checks(db, readonly=False)
            results.append(invariants.ledger_check(db, TAG, ledger.adds))
            failed = [(n, d) for n, ok, d in results if not ok]
            if ledger.failures:
                failed.append(("no transport failure before the kill", "; ".join(ledger.failures[:5])))
                ledger.failures.clear()
            adds = sum(1 for a in ledger.adds.values() if a["confirmed"])
            print(f"crash: round {rnd}: killed after {requests} requests; {adds} acknowledged adds so far; "
                  + ("all invariants held" if not failed else f"{len(failed)} broken"))
            for n, d in failed:
                print(f"crash:   BROKEN {n} — {d}")
                broken.append((rnd, n))
            if not failed:
                survived += 1
        # The file must still open and serve after the last kill.
        program = Program(os.path.abspath(args.bin), db, shell="headless")
        program.start()
        restarted = program.alive()
        program.stop()
    finally:
        if program:
            program.kill9()
    ok = survived == args.rounds and restarted
    print(f"crash: {args.rounds} kills, {survived} survived with every invariant, {total_requests} requests, "
          f"restart after the last kill {'served' if restarted else 'FAILED'}")
    print(f"crash: {survived} passed, {args.rounds - survived} failed")
    if args.keep or not ok:
        print(f"crash: database and logs kept in {work}")
    else:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
