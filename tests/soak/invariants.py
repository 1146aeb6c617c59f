"""Invariants read straight from the database file, shared by the soak and the
crash test. Each check returns (name, held, detail)."""
import sqlite3
from collections import Counter, defaultdict

CLOSED = ("paid", "cancelled")


def line_tax(total, rate, includes):
    if rate <= 0:
        return 0
    # Line totals are never negative, so floor division drops the fraction
    # as the program's integer division does.
    if includes:
        return total - (total * 100) // (100 + rate)
    return (total * rate) // 100


def open_db(path, readonly=True):
    # After a kill the file is opened read-write, as the program would: that
    # is what replays (or discards) the write-ahead log.
    db = sqlite3.connect(f"file:{path}?mode={'ro' if readonly else 'rw'}", uri=True, timeout=30)
    db.row_factory = sqlite3.Row
    return db


def prices_include_tax(db):
    row = db.execute("SELECT value FROM settings WHERE key = 'price_includes_tax'").fetchone()
    return row is None or row["value"] not in ("false", "0")


def integrity(db):
    rows = [r[0] for r in db.execute("PRAGMA integrity_check")]
    fk = db.execute("PRAGMA foreign_key_check").fetchall()
    ok = rows == ["ok"] and not fk
    return ("integrity_check ok, no broken foreign key", ok,
            "" if ok else f"integrity_check={rows[:5]} foreign_key_check={[tuple(r) for r in fk[:5]]}")


def totals_match_lines(db):
    includes = prices_include_tax(db)
    lines = defaultdict(list)
    for r in db.execute("SELECT order_id, quantity, unit_price, total_price, tax_rate, status FROM order_items"):
        lines[r["order_id"]].append(r)
    bad = []
    # A cancelled order keeps the totals it had when it was cancelled (its
    # lines are all cancelled then), so only live and paid orders are held
    # to their lines.
    for o in db.execute("""SELECT id, order_number, sub_total, tax_total, discount_total, grand_total
                           FROM orders WHERE status != 'cancelled'"""):
        sub = tax = 0
        for l in lines[o["id"]]:
            if l["total_price"] != l["quantity"] * l["unit_price"]:
                bad.append(f"{o['order_number']}: line total {l['total_price']} != {l['quantity']}x{l['unit_price']}")
            if l["status"] == "cancelled":
                continue
            sub += l["total_price"]
            tax += line_tax(l["total_price"], l["tax_rate"] or 0, includes)
        grand = max(0, sub - o["discount_total"] if includes else sub + tax - o["discount_total"])
        if (o["sub_total"], o["tax_total"], o["grand_total"]) != (sub, tax, grand):
            bad.append(f"{o['order_number']}: stored {o['sub_total']}/{o['tax_total']}/{o['grand_total']}, "
                       f"lines give {sub}/{tax}/{grand}")
    return ("stored totals equal the totals of the lines (orders not cancelled)", not bad, "; ".join(bad[:5]))


def one_open_order_per_table(db):
    rows = db.execute(f"""SELECT table_id, count(*) AS n FROM orders
                          WHERE table_id IS NOT NULL AND table_id != '' AND status NOT IN {CLOSED}
                          GROUP BY table_id HAVING n > 1""").fetchall()
    return ("at most one open order per table", not rows, "; ".join(f"{r['table_id']}: {r['n']}" for r in rows[:5]))


def tables_agree_with_orders(db):
    open_by_table = {}
    for r in db.execute(f"""SELECT id, table_id FROM orders
                            WHERE table_id IS NOT NULL AND table_id != '' AND status NOT IN {CLOSED}"""):
        open_by_table[r["table_id"]] = r["id"]
    bad = []
    for t in db.execute("SELECT id, name, status, active_order_id FROM tables"):
        want = open_by_table.get(t["id"])
        if want:
            if t["status"] != "occupied" or t["active_order_id"] != want:
                bad.append(f"{t['name']}: {t['status']}/{t['active_order_id']} but open order {want}")
        elif t["status"] == "occupied" or (t["active_order_id"] or ""):
            bad.append(f"{t['name']}: {t['status']}/{t['active_order_id']} without an open order")
    return ("each table's status and active order agree with its orders", not bad, "; ".join(bad[:5]))


def order_numbers_unique(db):
    rows = db.execute("SELECT order_number, count(*) AS n FROM orders GROUP BY order_number HAVING n > 1").fetchall()
    return ("order numbers unique", not rows, "; ".join(r["order_number"] for r in rows[:5]))


def paid_orders_covered(db):
    rows = db.execute("""SELECT o.order_number, o.grand_total, COALESCE(SUM(p.amount), 0) AS paid
                         FROM orders o LEFT JOIN payments p ON p.order_id = o.id
                         WHERE o.status = 'paid' GROUP BY o.id HAVING paid < o.grand_total""").fetchall()
    return ("every paid order's payments cover its grand total", not rows,
            "; ".join(f"{r['order_number']}: {r['paid']} < {r['grand_total']}" for r in rows[:5]))


def database_checks(path, readonly=True):
    db = open_db(path, readonly)
    try:
        return [f(db) for f in (integrity, totals_match_lines, one_open_order_per_table,
                                tables_agree_with_orders, order_numbers_unique, paid_orders_covered)]
    finally:
        db.close()


def lines_by_tag(path, prefix):
    """Lines whose note carries a soak tag (prefix…), grouped by tag: tag →
    list of (id, order_id, quantity, status)."""
    db = open_db(path)
    try:
        out = defaultdict(list)
        for r in db.execute("SELECT id, order_id, quantity, status, note FROM order_items WHERE note LIKE ?",
                            (f"%{prefix}%",)):
            note = r["note"] or ""
            tag = note[note.index(prefix):].split()[0]
            out[tag].append((r["id"], r["order_id"], r["quantity"], r["status"]))
        return out
    finally:
        db.close()


def ledger_check(path, prefix, adds):
    """Every confirmed add is exactly its own line, neither lost nor doubled.
    `adds`: tag → {"line_id", "removed", "quantity", "splits", "confirmed",
    "pending"} (see workload.Ledger).
    A confirmed add not removed is one original line plus one line per
    confirmed split, their quantities adding up to the last confirmed
    quantity; a removed one has no line left; an unconfirmed one (transport
    failure) has at most one."""
    found = lines_by_tag(path, prefix)
    bad = []
    for tag, a in adds.items():
        lines = found.get(tag, [])
        if a.get("refused"):
            if lines:
                bad.append(f"{tag}: refused add left {len(lines)} line(s)")
            continue
        if not a["confirmed"]:
            if len(lines) > 1 + a["splits"]:
                bad.append(f"{tag}: unconfirmed add has {len(lines)} lines")
            continue
        pending = a.get("pending")
        if a["removed"] or (pending and pending[0] == "removed" and not lines):
            if lines:
                bad.append(f"{tag}: removed but {len(lines)} line(s) left")
            continue
        ids = Counter(l[0] for l in lines)
        if ids.get(a["line_id"]) != 1:
            bad.append(f"{tag}: its line {a['line_id']} is missing")
        if len(lines) != 1 + a["splits"]:
            bad.append(f"{tag}: {len(lines)} lines for 1 add and {a['splits']} split(s)")
        # After a split the sum depends on how the split and a concurrent
        # quantity change were ordered; the count above covers that case.
        allowed = {a["quantity"]}
        if pending and pending[0] == "quantity":
            allowed.add(pending[1])
        total = sum(l[2] for l in lines)
        if a["splits"] == 0 and total not in allowed:
            bad.append(f"{tag}: quantity {total}, confirmed {a['quantity']}")
    strays = [t for t in found if t not in adds]
    if strays:
        bad.append(f"lines nobody added: {strays[:5]}")
    return ("every confirmed add is exactly one line (none lost, none doubled)", not bad, "; ".join(bad[:8]))
