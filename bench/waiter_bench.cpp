// Measurements against the real program over loopback, for bench/run_all.sh:
//   waiter_bench generate DB            a year of trade (+ an admin with PIN 2468)
//   waiter_bench bridge PORT TOKEN      bridge round trips of the browser shell:
//                                       GetTables p50, GetOpenOrders p50 and
//                                       every report over 2025
//   waiter_bench fanout PORT PIN N R    N WebSocket clients, R add-item requests:
//                                       request → event at the last client,
//                                       add-item round trip, this client's cost
//   waiter_bench bcrypt                 one cost-10 bcrypt compare (anchor), ms
//   waiter_bench commit DIR             one durable one-row commit (anchor), ms
//   waiter_bench staff PORT TOKEN N     grows the staff to N users (bridge)
//   waiter_bench login PORT PIN         first, later and wrong-PIN login, ms
// The clients here are plain sockets and one epoll loop, so what they cost
// themselves is small and reported beside the figures.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/log.hpp"
#include "db/database.hpp"
#include "service/password.hpp"
#include "year_of_trade.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "waiter_bench: %s\n", why.c_str());
  std::exit(1);
}

// source: a loopback address of its own (127.1.x.y) so that many clients
// look like many handhelds to the server's per-address limit; 0 for any.
int connectLoopback(int port, uint32_t source = 0) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (source) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(source);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof(from)) != 0) die("bind: " + std::string(strerror(errno)));
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) die("connect: " + std::string(strerror(errno)));
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  return fd;
}

void sendAll(int fd, const std::string& data) {
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
    if (n <= 0) die("send failed");
    off += static_cast<size_t>(n);
  }
}

// A keep-alive HTTP/1.1 client for Content-Length responses.
class Http {
 public:
  explicit Http(int port) : port_(port), fd_(connectLoopback(port)) {}
  ~Http() { ::close(fd_); }

  void send(const std::string& method, const std::string& path, const std::string& body,
            const std::map<std::string, std::string>& headers = {}) {
    std::string req = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& [k, v] : headers) req += k + ": " + v + "\r\n";
    if (!body.empty() || method == "POST") {
      req += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    }
    req += "\r\n" + body;
    sendAll(fd_, req);
  }

  // Reads what is available; true once a whole response is in (status, body).
  bool feed(int& status, std::string& body) {
    char chunk[65536];
    ssize_t n = ::recv(fd_, chunk, sizeof(chunk), 0);
    if (n <= 0) die("HTTP connection closed");
    buf_.append(chunk, static_cast<size_t>(n));
    return parse(status, body);
  }

  std::pair<int, std::string> request(const std::string& method, const std::string& path, const std::string& body,
                                      const std::map<std::string, std::string>& headers = {}) {
    send(method, path, body, headers);
    int status = 0;
    std::string out;
    while (!parse(status, out)) {
      char chunk[65536];
      ssize_t n = ::recv(fd_, chunk, sizeof(chunk), 0);
      if (n <= 0) die("HTTP connection closed");
      buf_.append(chunk, static_cast<size_t>(n));
    }
    return {status, out};
  }

  int fd() const { return fd_; }

 private:
  bool parse(int& status, std::string& body) {
    size_t end = buf_.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    std::string head = buf_.substr(0, end);
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    size_t cl = lower.find("content-length:");
    if (cl == std::string::npos) die("response without Content-Length");
    size_t len = std::stoul(head.substr(cl + 15));
    if (buf_.size() < end + 4 + len) return false;
    status = std::stoi(head.substr(9, 3));
    body = buf_.substr(end + 4, len);
    buf_.erase(0, end + 4 + len);
    return true;
  }

  int port_;
  int fd_;
  std::string buf_;
};

// One WebSocket client on /ws: counts text frames that carry the event type.
struct WsClient {
  int fd = -1;
  std::string buf;
  int seen = 0;

  WsClient(int port, const std::string& token, int index) {
    fd = connectLoopback(port, (127u << 24) | (1u << 16) | static_cast<uint32_t>(index + 1));
    sendAll(fd, "GET /ws?token=" + token +
                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos) {
      if (::recv(fd, &c, 1, 0) != 1) die("WebSocket handshake failed");
      head += c;
    }
    if (head.find(" 101 ") == std::string::npos) die("WebSocket refused: " + head.substr(0, head.find('\r')));
  }

  // Reads what is there; returns how many matching events completed.
  int feed(const char* needle) {
    char chunk[65536];
    ssize_t n = ::recv(fd, chunk, sizeof(chunk), MSG_DONTWAIT);
    if (n == 0) die("server closed a client");
    if (n < 0) return 0;
    buf.append(chunk, static_cast<size_t>(n));
    int got = 0;
    size_t off = 0;
    while (buf.size() - off >= 2) {
      const unsigned char* b = reinterpret_cast<const unsigned char*>(buf.data() + off);
      int opcode = b[0] & 0x0F;
      uint64_t len = b[1] & 0x7F;
      size_t hdr = 2;
      if (len == 126) {
        if (buf.size() - off < 4) break;
        len = (uint64_t(b[2]) << 8) | b[3];
        hdr = 4;
      } else if (len == 127) {
        if (buf.size() - off < 10) break;
        len = 0;
        for (int i = 0; i < 8; ++i) len = (len << 8) | b[2 + i];
        hdr = 10;
      }
      if (buf.size() - off < hdr + len) break;
      std::string_view payload(buf.data() + off + hdr, len);
      if (opcode == 0x1 && payload.find(needle) != std::string_view::npos) ++got;
      if (opcode == 0x9) {  // answer pings (masked, as a client must)
        std::string pong = "\x8A";
        pong += static_cast<char>(0x80 | payload.size());
        pong += std::string(4, '\0');
        pong += payload;
        sendAll(fd, pong);
      }
      off += hdr + len;
    }
    buf.erase(0, off);
    seen += got;
    return got;
  }
};

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

int generate(const std::string& path) {
  brivex::setLogSinkForTesting([](std::string_view) {});
  auto db = brivex::Database::New(path);
  if (!db) die(db.error().message());
  auto made = brivex::bench::generateYearOfTrade(**db, 1.0);
  if (!made) die(made.error().message());
  auto pin = brivex::password::hash("2468");
  if (!pin) die(pin.error().message());
  auto st = (*db)->Exec("INSERT INTO users (id, name, pin, role, is_active) VALUES ('admin', 'Yönetici', ?, 'admin', 1)",
                        {*pin});
  if (!st) die(st.error().message());
  std::printf("generated %lld orders, %lld lines, %lld payments, %lld options\n", static_cast<long long>(made->orders),
              static_cast<long long>(made->lines), static_cast<long long>(made->payments),
              static_cast<long long>(made->options));
  return 0;
}

// The desk's bridge answers only a logged-in user: the admin, with the PIN
// the program was started with.
void deskLogin(Http& http, const std::map<std::string, std::string>& h) {
  const char* pin = std::getenv("BRIVEX_ADMIN_PIN");
  auto [st, body] = http.request("POST", "/bridge/Login", json::array({pin ? pin : ""}).dump(), h);
  if (st != 200) die("Login: " + body);
}

int bridge(int port, const std::string& token) {
  Http http(port);
  const std::map<std::string, std::string> h{{"X-Brivex-Token", token}};
  deskLogin(http, h);
  auto call = [&](const std::string& op, const std::string& args) {
    auto [status, body] = http.request("POST", "/bridge/" + op, args, h);
    if (status != 200) die(op + ": " + std::to_string(status) + " " + body.substr(0, 200));
    return body;
  };
  auto timed = [&](const std::string& op, const std::string& args, int n) {
    std::vector<double> t;
    for (int i = 0; i < n; ++i) {
      auto t0 = Clock::now();
      call(op, args);
      t.push_back(ms(Clock::now() - t0));
    }
    return t;
  };
  // Start-up may still be running when the page (or this) first calls.
  call("GetTables", "[]");
  auto tables = timed("GetTables", "[]", 2000);
  std::printf("bridge GetTables round trip: p50 %.3f ms, p99 %.3f ms (goal p50 < 2 ms)\n", percentile(tables, 0.5),
              percentile(tables, 0.99));
  const size_t open = json::parse(call("GetOpenOrders", "[]")).size();
  auto openT = timed("GetOpenOrders", "[]", 200);
  std::printf("bridge GetOpenOrders with %zu open orders: p50 %.3f ms (goal < 5 ms)\n", open, percentile(openT, 0.5));
  const std::string year = R"(["2025-01-01","2025-12-31"])";
  double worst = 0;
  for (const char* op : {"GetSalesReport", "GetProductReport", "GetCategoryReport", "GetCancellationReport",
                         "GetPaymentMethodReport", "GetWaiterReport", "GetHourlyReport", "GetOptionsReport"}) {
    auto t = timed(op, year, 5);
    const double first = t.front();
    const double p50 = percentile(t, 0.5);
    worst = std::max(worst, p50);
    std::printf("bridge %-24s 2025 (Bu Yıl): first %.1f ms, p50 %.1f ms\n", op, first, p50);
  }
  std::printf("slowest report p50: %.1f ms (goal < 100 ms)\n", worst);
  return 0;
}

int fanout(int port, const std::string& pin, int clients, int rounds) {
  Http http(port);
  auto [ls, login] = http.request("POST", "/api/auth/login", json{{"pin", pin}}.dump());
  if (ls != 200) die("login: " + login);
  const std::string token = json::parse(login)["access_token"];
  const std::map<std::string, std::string> auth{{"Authorization", "Bearer " + token}};
  auto [ts, tablesBody] = http.request("GET", "/api/tables", "", auth);
  auto [ms_, itemsBody] = http.request("GET", "/api/menu-items", "", auth);
  json tables = json::parse(tablesBody), items = json::parse(itemsBody);
  if (tables.empty() || items.empty()) die("no tables or menu items");
  // A table without an open order.
  std::string tableId;
  for (const auto& t : tables) {
    if (t.value("status", "") == "available") tableId = t["id"];
  }
  if (tableId.empty()) tableId = tables.back()["id"];
  // Every event carries the whole order, so its size follows the order's:
  // like a table's order, each one gets kLinesPerOrder lines and is then
  // cancelled and a new one opened (outside the timed part).
  constexpr int kLinesPerOrder = 10;
  auto openOrder = [&] {
    auto [os, orderBody] = http.request("POST", "/api/orders", json{{"table_id", tableId}}.dump(), auth);
    if (os != 200) die("create order: " + orderBody);
    return json::parse(orderBody)["id"].get<std::string>();
  };
  auto cancelOrder = [&](const std::string& id) {
    auto [cs, body] =
        http.request("POST", "/api/orders/cancel", json{{"order_id", id}, {"reason", "ölçüm"}}.dump(), auth);
    if (cs != 200) die("cancel order: " + body);
  };
  std::string orderId = openOrder();

  std::vector<std::unique_ptr<WsClient>> ws;
  int ep = epoll_create1(0);
  for (int i = 0; i < clients; ++i) {
    ws.push_back(std::make_unique<WsClient>(port, token, i));
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = static_cast<uint64_t>(i);
    epoll_ctl(ep, EPOLL_CTL_ADD, ws.back()->fd, &ev);
  }
  epoll_event hev{};
  hev.events = EPOLLIN;
  hev.data.u64 = UINT64_MAX;
  epoll_ctl(ep, EPOLL_CTL_ADD, http.fd(), &hev);
  usleep(300000);

  // Reads what the clients were sent until they are quiet for 50 ms.
  auto drain = [&] {
    epoll_event evs[256];
    for (int n; (n = epoll_wait(ep, evs, 256, 50)) > 0;) {
      for (int i = 0; i < n; ++i) {
        if (evs[i].data.u64 != UINT64_MAX) ws[evs[i].data.u64]->feed("\"order.item_added\"");
      }
    }
  };

  std::vector<double> last, rtt;
  std::size_t smallest = SIZE_MAX, largest = 0;
  double cpu = 0;
  for (int r = 0; r < rounds; ++r) {
    if (r > 0 && r % kLinesPerOrder == 0) {
      cancelOrder(orderId);
      orderId = openOrder();
      drain();
    }
    const int target = r + 1;
    const std::string body =
        json{{"order_id", orderId}, {"menu_item_id", items[r % items.size()]["id"]}, {"quantity", 1}}.dump();
    const double c0 = cpuSeconds();
    const auto t0 = Clock::now();
    http.send("POST", "/api/orders/add-item", body, auth);
    int waiting = clients;
    for (auto& c : ws) {
      if (c->seen >= target) --waiting;
    }
    bool answered = false;
    while (waiting > 0 || !answered) {
      epoll_event evs[256];
      int n = epoll_wait(ep, evs, 256, 10000);
      if (n <= 0) die("timed out waiting for events (" + std::to_string(waiting) + " clients missing)");
      for (int i = 0; i < n; ++i) {
        if (evs[i].data.u64 == UINT64_MAX) {
          int status = 0;
          std::string resp;
          if (http.feed(status, resp)) {
            if (status != 200) die("add-item: " + resp);
            smallest = std::min(smallest, resp.size());
            largest = std::max(largest, resp.size());
            rtt.push_back(ms(Clock::now() - t0));
            answered = true;
          }
          continue;
        }
        WsClient& c = *ws[evs[i].data.u64];
        const int before = c.seen;
        c.feed("\"order.item_added\"");
        if (before < target && c.seen >= target) {
          if (--waiting == 0) last.push_back(ms(Clock::now() - t0));
        }
      }
    }
    cpu += cpuSeconds() - c0;
  }
  for (auto& c : ws) {
    if (c->seen != rounds) die("a client missed events");
  }
  cancelOrder(orderId);
  std::printf("fan-out, %d clients, %d add-item requests to orders of 1–%d lines (order %zu–%zu bytes): "
              "request → event at the last client p50 %.2f ms, p99 %.2f ms (goal < 3 ms / < 10 ms); "
              "no client missed an event\n",
              clients, rounds, kLinesPerOrder, smallest, largest, percentile(last, 0.5), percentile(last, 0.99));
  std::printf("add-item round trip, %d listening client%s: p50 %.3f ms, p99 %.3f ms (goal p50 < 1 ms)\n", clients,
              clients == 1 ? "" : "s", percentile(rtt, 0.5), percentile(rtt, 0.99));
  std::printf("the measuring client's own CPU: %.3f ms per event for all %d clients (%.1f µs per frame)\n",
              cpu * 1000 / rounds, clients, cpu * 1e6 / rounds / clients);
  return 0;
}

// Adds staff through the bridge until n users are active (PINs 5000…).
int staff(int port, const std::string& token, int n) {
  Http http(port);
  const std::map<std::string, std::string> h{{"X-Brivex-Token", token}};
  deskLogin(http, h);
  auto [us, users] = http.request("POST", "/bridge/GetAllUsers", "[]", h);
  if (us != 200) die("GetAllUsers: " + users);
  for (int i = static_cast<int>(json::parse(users).size()); i < n; ++i) {
    auto [st, body] = http.request(
        "POST", "/bridge/CreateUser",
        json::array({"Personel " + std::to_string(i), std::to_string(5000 + i), "waiter"}).dump(), h);
    if (st != 200) die("CreateUser: " + body);
  }
  return 0;
}

// Login round trips over the waiter API: the PIN's first login, then p50 of
// later ones, and p50 of a wrong PIN.
int login(int port, const std::string& pin) {
  Http http(port);
  auto once = [&](const std::string& p) {
    auto t0 = Clock::now();
    auto [st, body] = http.request("POST", "/api/auth/login", json{{"pin", p}}.dump());
    return std::make_pair(st, ms(Clock::now() - t0));
  };
  auto [fs, first] = once(pin);
  if (fs != 200) die("login failed");
  std::vector<double> ok, wrong;
  for (int i = 0; i < 9; ++i) ok.push_back(once(pin).second);
  // Few wrong PINs: a throttle may count them.
  for (int i = 0; i < 3; ++i) {
    auto [st, t] = once("0000");
    if (st == 200) die("wrong PIN accepted");
    wrong.push_back(t);
  }
  std::printf("%.2f %.2f %.2f\n", first, percentile(ok, 0.5), percentile(wrong, 0.5));
  return 0;
}

// p50 of one durable commit (WAL, synchronous=FULL, as the program opens
// its file) of one small row, in a fresh database in dir: the floor under
// every write request's round trip on this disk.
int commit(const std::string& dir) {
  const std::string path = dir + "/commit-anchor.db";
  auto db = brivex::Database::New(path);
  if (!db) die(db.error().message());
  if (auto st = (*db)->Exec("CREATE TABLE IF NOT EXISTS anchor (v INTEGER)"); !st) die(st.error().message());
  std::vector<double> t;
  for (int i = 0; i < 200; ++i) {
    auto t0 = Clock::now();
    if (auto st = (*db)->Exec("INSERT INTO anchor (v) VALUES (?)", {int64_t{i}}); !st) die(st.error().message());
    t.push_back(ms(Clock::now() - t0));
  }
  std::printf("%.3f\n", percentile(t, 0.5));
  return 0;
}

int bcrypt() {
  auto hash = brivex::password::hash("2468");
  if (!hash) die(hash.error().message());
  std::vector<double> t;
  for (int i = 0; i < 15; ++i) {
    auto t0 = Clock::now();
    if (!brivex::password::matches(*hash, "2468")) die("bcrypt compare failed");
    t.push_back(ms(Clock::now() - t0));
  }
  std::printf("%.2f\n", percentile(t, 0.5));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() == 2 && a[0] == "generate") return generate(a[1]);
  if (a.size() == 3 && a[0] == "bridge") return bridge(std::stoi(a[1]), a[2]);
  if (a.size() == 5 && a[0] == "fanout") return fanout(std::stoi(a[1]), a[2], std::stoi(a[3]), std::stoi(a[4]));
  if (a.size() == 1 && a[0] == "bcrypt") return bcrypt();
  if (a.size() == 2 && a[0] == "commit") return commit(a[1]);
  if (a.size() == 4 && a[0] == "staff") return staff(std::stoi(a[1]), a[2], std::stoi(a[3]));
  if (a.size() == 3 && a[0] == "login") return login(std::stoi(a[1]), a[2]);
  std::fprintf(stderr,
               "usage: waiter_bench generate DB | bridge PORT TOKEN | fanout PORT PIN CLIENTS ROUNDS | bcrypt | commit DIR\n");
  return 2;
}
