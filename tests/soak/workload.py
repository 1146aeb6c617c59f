"""The waiter-side workload shared by the soak and the crash test: a ledger
of what the clients were told, and a handheld that runs a seeded mix of
order operations against the waiter API, recording each confirmed change."""
import random
import threading
from collections import Counter, defaultdict

from harness import Refused

TAG = "sk"  # prefix of every note the soak writes: sk<device>-<n>


class Ledger:
    """What the clients were told, under one lock: confirmed adds and their
    later fate, expected events per order, counts per operation."""

    def __init__(self):
        self.lock = threading.Lock()
        # tag → {line_id, order_id, quantity, removed, splits, confirmed,
        # pending}; pending is a change sent but not (yet) answered:
        # ("quantity", q) or ("removed", True).
        self.adds = {}
        self.line_tag = {}  # line id → tag
        self.expected = defaultdict(Counter)  # order id → Counter(event type)
        self.orders = set()
        self.ops = Counter()  # "name ok" / "name refused" / "name failed"
        self.device_events = defaultdict(list)  # device → [(order id, type)] in its own order
        self.failures = []

    def count(self, name, outcome):
        with self.lock:
            self.ops[f"{name} {outcome}"] += 1

    def event(self, who, order_id, kind):
        with self.lock:
            self.expected[order_id][kind] += 1
            self.device_events[who].append((order_id, kind))


class Handheld(threading.Thread):
    def __init__(self, index, device, ledger, tables, spare_tables, items, ops, seed, stop=None):
        super().__init__(daemon=True)
        # Set when the program is about to be killed: the request then in
        # flight may or may not have been carried out, and that is expected.
        self.stop = stop or threading.Event()
        self.index = index
        self.device = device
        self.ledger = ledger
        self.home_table = tables[(index // 2) % len(tables)]
        self.spare = spare_tables
        self.items = items
        self.ops = ops
        self.rng = random.Random(seed * 1000 + index)
        self.order = None  # the order this device is working on (its last known form)
        self.my_tags = []
        self.seq = 0
        self.name = f"device-{index}"

    def run(self):
        try:
            for _ in range(self.ops):
                if self.stop.is_set():
                    break
                self.step()
        except Exception as e:  # a harness fault must not pass silently
            with self.ledger.lock:
                self.ledger.failures.append(f"{self.name}: {type(e).__name__}: {e}")
        finally:
            self.device.close()

    def call(self, name, method, path, body=None):
        try:
            out = self.device.call(method, path, body)
            self.ledger.count(name, "ok")
            return out
        except Refused:
            self.ledger.count(name, "refused")
            raise
        except Exception:
            self.ledger.count(name, "failed")
            raise

    def my_live_lines(self, statuses):
        if not self.order:
            return []
        mine = {t for t in self.my_tags}
        return [l for l in self.order.get("items") or []
                if l["status"] in statuses and self.ledger.line_tag.get(l["id"]) in mine]

    def refresh(self):
        """Re-reads the order after a refusal: it may have been paid,
        cancelled or moved by someone else."""
        if not self.order:
            return
        try:
            o = self.call("read", "GET", f"/api/orders?id={self.order['id']}")
        except (Refused, OSError):
            self.order = None
            return
        self.order = o if o.get("status") not in ("paid", "cancelled") else None

    def step(self):
        rng = self.rng
        if self.order is None:
            return self.open()
        choice = rng.choices(
            ["add", "qty", "remove", "send", "status", "cancel_item", "move", "cancel", "read"],
            [36, 9, 7, 12, 12, 5, 3, 2, 14])[0]
        try:
            getattr(self, choice)()
        except Refused:
            self.refresh()
        except OSError as e:
            if self.stop.is_set():
                return
            with self.ledger.lock:
                self.ledger.failures.append(f"{self.name}: {choice}: transport error {e}")
            self.refresh()

    def open(self):
        table = self.home_table
        try:
            o = self.call("open", "POST", "/api/orders", {"table_id": table["id"], "order_type": "dine_in"})
        except Refused:
            return
        except OSError as e:
            if not self.stop.is_set():
                with self.ledger.lock:
                    self.ledger.failures.append(f"{self.name}: open: transport error {e}")
            return
        with self.ledger.lock:
            self.ledger.orders.add(o["id"])
        self.order = o

    def add(self):
        item = self.rng.choice(self.items)
        self.seq += 1
        tag = f"{TAG}{self.index}-{self.seq}"
        quantity = self.rng.randint(1, 3)
        with self.ledger.lock:
            self.ledger.adds[tag] = {"line_id": None, "order_id": self.order["id"], "quantity": quantity,
                                     "removed": False, "splits": 0, "confirmed": False,
                                     "pending": None}
        self.my_tags.append(tag)
        try:
            o = self.call("add", "POST", "/api/orders/add-item", {
                "order_id": self.order["id"], "menu_item_id": item["id"], "quantity": quantity, "note": tag})
        except Refused:
            with self.ledger.lock:
                self.ledger.adds[tag]["refused"] = True
            raise
        line = [l for l in o.get("items") or [] if l.get("note") == tag]
        with self.ledger.lock:
            a = self.ledger.adds[tag]
            a["confirmed"] = True
            if len(line) == 1:
                a["line_id"] = line[0]["id"]
                self.ledger.line_tag[line[0]["id"]] = tag
            else:
                self.ledger.failures.append(f"{self.name}: add {tag}: answer holds {len(line)} lines with its note")
        self.ledger.event(self.name, o["id"], "order.item_added")
        self.order = o

    def qty(self):
        lines = self.my_live_lines({"new"})
        if not lines:
            return self.add()
        line = self.rng.choice(lines)
        q = self.rng.randint(1, 4)
        tag = self.ledger.line_tag[line["id"]]
        with self.ledger.lock:
            self.ledger.adds[tag]["pending"] = ("quantity", q)
        try:
            o = self.call("qty", "POST", "/api/orders/update-qty", {"order_item_id": line["id"], "quantity": q})
        except Refused:
            with self.ledger.lock:
                self.ledger.adds[tag]["pending"] = None
            raise
        with self.ledger.lock:
            self.ledger.adds[tag]["quantity"] = q
            self.ledger.adds[tag]["pending"] = None
        self.ledger.event(self.name, o["id"], "order.updated")
        self.order = o

    def remove(self):
        lines = self.my_live_lines({"new"})
        if not lines:
            return self.add()
        line = self.rng.choice(lines)
        tag = self.ledger.line_tag[line["id"]]
        with self.ledger.lock:
            self.ledger.adds[tag]["pending"] = ("removed", True)
        try:
            o = self.call("remove", "POST", "/api/orders/remove-item", {"order_item_id": line["id"]})
        except Refused:
            with self.ledger.lock:
                self.ledger.adds[tag]["pending"] = None
            raise
        with self.ledger.lock:
            self.ledger.adds[tag]["removed"] = True
            self.ledger.adds[tag]["pending"] = None
        self.ledger.event(self.name, o["id"], "order.updated")
        self.order = o

    def send(self):
        o = self.call("send", "POST", "/api/orders/send-to-kitchen", {"order_id": self.order["id"]})
        self.ledger.event(self.name, o["id"], "order.sent_to_kitchen")
        self.order = o

    def status(self):
        nxt = {"sent": "preparing", "preparing": "ready", "ready": "served"}
        lines = [l for l in self.order.get("items") or [] if l["status"] in nxt]
        if not lines:
            return self.send()
        line = self.rng.choice(lines)
        o = self.call("status", "POST", "/api/orders/item-status",
                      {"order_item_id": line["id"], "status": nxt[line["status"]]})
        self.ledger.event(self.name, o["id"], "order.status_changed")
        self.order = o

    def cancel_item(self):
        lines = self.my_live_lines({"new", "sent", "preparing"})
        if not lines:
            return self.read()
        line = self.rng.choice(lines)
        o = self.call("cancel_item", "POST", "/api/orders/cancel-item", {"order_item_id": line["id"]})
        self.ledger.event(self.name, o["id"], "order.item_cancelled")
        self.order = o

    def move(self):
        target = self.rng.choice(self.spare)
        o = self.call("move", "POST", "/api/orders/move-table",
                      {"order_id": self.order["id"], "new_table_id": target["id"]})
        self.ledger.event(self.name, o["id"], "order.updated")
        self.order = o

    def cancel(self):
        oid = self.order["id"]
        self.call("cancel", "POST", "/api/orders/cancel", {"order_id": oid})
        self.ledger.event(self.name, oid, "order.cancelled")
        self.order = None

    def read(self):
        choice = self.rng.choice(["open", "mine", "table"])
        if choice == "open":
            self.call("read", "GET", "/api/orders/open")
        elif choice == "mine":
            self.call("read", "GET", "/api/orders/my")
        else:
            try:
                self.call("read", "GET", f"/api/orders/by-table?table_id={self.home_table['id']}")
            except Refused:
                pass
