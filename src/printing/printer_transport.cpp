/*
 * Carries finished job bytes to a printer over raw TCP, to a device node, appended to a file, or
 * through the spooler, and turns each system failure into Turkish text the staff can act on.
 * sendToPrinter picks the transport from the type string. printNetwork checks the address,
 * resolves it, and tries each resolved address with a non-blocking connect under one shared
 * deadline. It then sends under a second deadline and reports how many bytes left.
 * printNetworkWithRetry wraps printNetwork and retries only while nothing has been written, so the
 * printer cannot receive part of a ticket and then the whole ticket again. FileDescriptor owns
 * every opened descriptor, so each return path closes it.
 */
#include "printing/printer_transport.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <thread>

#include <fmt/format.h>

namespace brivex {
namespace {

using Clock = std::chrono::steady_clock;

// What the staff read when a printer cannot be reached or written: the
// cause in plain Turkish with a hint what to check, never the C library's
// English text or a bare errno.
std::string errnoText(int err) {
  // Each case gives a cause plus what to check, and related codes share one text. Any unlisted
  // code keeps only its number; for example, errno 71 reads "sistem hatası 71".
  switch (err) {
    case ECONNREFUSED: return "bağlantı reddedildi (yazıcı açık mı, port doğru mu?)";
    case ETIMEDOUT: return "zaman aşımı (yazıcı yanıt vermiyor)";
    case EHOSTUNREACH:
    case EHOSTDOWN: return "yazıcıya ulaşılamıyor (IP adresi ve kablo/Wi-Fi bağlantısı)";
    case ENETUNREACH:
    case ENETDOWN: return "ağa ulaşılamıyor (bilgisayarın ağ bağlantısı)";
    case ECONNRESET:
    case EPIPE: return "bağlantı yazıcı tarafından kesildi";
    case ENOENT: return "bulunamadı (yol doğru mu?)";
    case ENOTDIR: return "klasör bulunamadı (yol doğru mu?)";
    case EACCES:
    case EPERM: return "erişim izni yok";
    case EROFS: return "salt okunur konum";
    case EISDIR: return "bu bir klasör, dosya adı girin";
    case EBUSY: return "aygıt meşgul";
    case ENXIO:
    case ENODEV: return "aygıt bağlı değil";
    case ENOSPC: return "diskte yer yok";
    case EIO: return "aygıt giriş/çıkış hatası";
    default: return fmt::format("sistem hatası {}", err);
  }
}

// Used where a deadline runs out with no errno to pass to errnoText; it is the same text errnoText
// gives for ETIMEDOUT.
inline constexpr std::string_view kTimeoutText = "zaman aşımı (yazıcı yanıt vermiyor)";

// Owns one descriptor and closes it when the scope ends. Copying is deleted so the descriptor is
// closed exactly once, and a negative value is held without being closed.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Splits "host:port" / "[v6]:port"; the port is required and numeric. Any
// other form is the staff's typing mistake: the one text that shows the form.
Result<std::pair<std::string, std::string>> splitHostPort(std::string_view address) {
  // Every malformed form returns this same invalid-input error, so the retry loop never retries an
  // address typing mistake.
  const auto bad = [] { return invalid(std::string(kAddressFormatText)); };
  std::string host, port;
  // Bracketed form: the host is the text between '[' and the first ']', and ']' must be followed
  // directly by ':'. For example, "[fe80::1]:9100" gives host fe80::1 and port 9100.
  if (!address.empty() && address.front() == '[') {
    auto close = address.find(']');
    if (close == std::string_view::npos) return bad();
    host = address.substr(1, close - 1);
    auto rest = address.substr(close + 1);
    if (rest.empty() || rest.front() != ':') return bad();
    port = rest.substr(1);
  } else {
    // Unbracketed form: the split is at the last colon. A host that still contains a colon is an
    // unbracketed IPv6 address and is refused, so "::1:9100" fails.
    auto colon = address.rfind(':');
    if (colon == std::string_view::npos) return bad();
    host = address.substr(0, colon);
    if (host.find(':') != std::string::npos) return bad();
    port = address.substr(colon + 1);
  }
  unsigned number = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  // from_chars must consume the whole port, and the number must lie in 1–65535. "9100x", "0",
  // "70000" and "+9100" are all refused; the last fails because from_chars accepts no sign for
  // unsigned numbers.
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || number == 0 || number > 65535) {
    return bad();
  }
  // An empty host, as in ":9100", means this machine.
  if (host.empty()) host = "127.0.0.1";
  return std::make_pair(host, port);
}

// Rounded up, so a wait never ends before the deadline.
int remainingMs(Clock::time_point deadline) {
  // For example, 0.4 ms left rounds up to 1 ms rather than 0. A deadline already passed gives 0,
  // so poll returns at once.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// One non-blocking connect attempt bounded by the deadline.
Result<int> connectOne(const addrinfo* ai, Clock::time_point deadline) {
  // The socket is non-blocking so connect returns at once and poll bounds the wait, not the
  // system's own connect timeout. SOCK_CLOEXEC keeps the socket out of child processes.
  int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
  if (fd < 0) return fail(errnoText(errno));
  // An immediate success, which a local connection can give, needs no wait.
  if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) return fd;
  if (errno != EINPROGRESS) {
    int err = errno;
    ::close(fd);
    return fail(errnoText(err));
  }
  pollfd p{fd, POLLOUT, 0};
  int ready;
  do {
    // On EINTR the wait restarts with only the time left, so a signal neither ends the wait nor
    // extends it.
    ready = ::poll(&p, 1, remainingMs(deadline));
  } while (ready < 0 && errno == EINTR);
  // Zero ready descriptors means the deadline passed before the socket became writable.
  if (ready == 0) {
    ::close(fd);
    return fail(std::string(kTimeoutText));
  }
  int err = 0;
  socklen_t len = sizeof err;
  // A writable socket does not mean a connected one: SO_ERROR holds the connect result. A failed
  // poll reports its own errno instead.
  if (ready < 0) err = errno;
  else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  if (err != 0) {
    ::close(fd);
    return fail(errnoText(err));
  }
  return fd;
}

// The deadline is fixed before name resolution, so slow resolution uses up connect time, and every
// resolved address shares what is left.
Result<int> dial(std::string_view address, std::chrono::milliseconds timeout) {
  auto hp = splitHostPort(address);
  if (!hp) return std::unexpected(hp.error());
  const auto deadline = Clock::now() + timeout;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (int rc = ::getaddrinfo(hp->first.c_str(), hp->second.c_str(), &hints, &list); rc != 0) {
    (void)rc;  // gai_strerror is English; the staff need the hint, not the code
    return unavailable(fmt::format("'{}' adı çözülemedi (IP adresini yazın)", hp->first));
  }
  // Holds the cause from the latest failed attempt; this initial text shows only if the resolver
  // returned no addresses.
  Error last("adres bulunamadı");
  for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    auto fd = connectOne(ai, deadline);
    if (fd) {
      ::freeaddrinfo(list);
      return fd;
    }
    last = fd.error();
    // Stops once the deadline is spent rather than trying the remaining addresses with a zero
    // wait, which would only produce more timeouts.
    if (remainingMs(deadline) == 0) break;
  }
  ::freeaddrinfo(list);
  // Every connect failure is returned as unavailable, including a failure to create the socket.
  return unavailable(last.message());
}

// Writes everything to a non-blocking socket before the deadline; `off`
// tells how far it got.
Status writeAllBefore(int fd, const std::vector<uint8_t>& bytes, Clock::time_point deadline, size_t& off) {
  // off is reset first, so the caller reads 0 when nothing at all was sent.
  off = 0;
  while (off < bytes.size()) {
    // MSG_NOSIGNAL turns a peer that has closed into EPIPE instead of a signal that would end the
    // process.
    ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n > 0) {
      off += static_cast<size_t>(n);
      continue;
    }
    // A zero return, EAGAIN or EWOULDBLOCK falls through to waiting until the socket is writable.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return unavailable(errnoText(errno));
    int wait = remainingMs(deadline);
    if (wait == 0) return unavailable(std::string(kTimeoutText));
    pollfd p{fd, POLLOUT, 0};
    // poll's readiness result is not inspected: the loop simply tries send again, and the
    // remainingMs check above ends it once the deadline has passed.
    if (::poll(&p, 1, wait) < 0 && errno != EINTR) return unavailable(errnoText(errno));
  }
  return {};
}

// Blocking write of all bytes to a file descriptor.
Status writeAll(int fd, const std::vector<uint8_t>& bytes) {
  // Blocking write: a return of zero bytes counts as a failure so the loop cannot spin forever.
  size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(n < 0 ? errnoText(errno) : std::string("yazma yarıda kaldı"));
    off += static_cast<size_t>(n);
  }
  return {};
}

}  // namespace

Status printNetwork(std::string_view address, const std::vector<uint8_t>& bytes,
                    const NetworkTimeouts& timeouts, size_t* written) {
  // Reset before any early return so the caller never reads a stale count.
  if (written) *written = 0;
  // A malformed address is the form's mistake, not a connection failure.
  if (auto hp = splitHostPort(address); !hp) return std::unexpected(hp.error());
  auto fd = dial(address, timeouts.connect);
  if (!fd) return wrapErr(fd.error(), fmt::format("yazıcıya bağlanılamadı ({})", address));
  // Wrapped at once so the socket closes on every return below.
  FileDescriptor conn(*fd);
  size_t sent = 0;
  // The write deadline starts only after the connect succeeds, so the two timeouts add up: with
  // the defaults, a job can take about 5 s + 10 s.
  auto st = writeAllBefore(conn.get(), bytes, Clock::now() + timeouts.write, sent);
  // Set even when the write fails, because printNetworkWithRetry uses the count to decide whether
  // a retry could duplicate output.
  if (written) *written = sent;
  if (!st) return wrapErr(st.error(), "yazıcıya gönderilemedi");
  return {};
}

Status printNetworkWithRetry(std::string_view address, const std::vector<uint8_t>& bytes,
                             const NetworkTimeouts& timeouts, const NetworkRetry& retry, int* attempts) {
  // Zero or negative attempts still make one try.
  const int tries = retry.attempts < 1 ? 1 : retry.attempts;
  auto delay = retry.firstDelay;
  Status st;
  for (int attempt = 1;; ++attempt) {
    // Updated on every round, so the caller sees the number of tries made even when the last one
    // fails.
    if (attempts) *attempts = attempt;
    size_t written = 0;
    st = printNetwork(address, bytes, timeouts, &written);
    // Once a byte is out the printer may already be printing it; a new try
    // would duplicate the ticket, so the failure stands.
    if (st || written > 0 || attempt >= tries) return st;
    // A malformed address stays malformed: no wait, no second try.
    if (st.error().kind() == ErrorKind::kInvalidInput) return st;
    // The callback runs only when another try will actually follow.
    if (retry.onRetry) retry.onRetry(attempt, st.error());
    std::this_thread::sleep_for(delay);
    // A backoff factor below 1 counts as 1, which gives constant waits. With the defaults, the
    // wait is 500 ms before try 2 and 1500 ms before try 3. The 4500 ms computed after that is
    // never slept, because the loop returns at try 3.
    delay *= retry.backoffFactor < 1 ? 1 : retry.backoffFactor;
  }
}

// An empty path is refused before open, so the staff see which field is empty.
Status printUSB(std::string_view path, const std::vector<uint8_t>& bytes) {
  if (path.empty()) return invalid(std::string(kDevicePathEmptyText));
  std::string p(path);
  // Without O_CREAT, a missing device node fails with ENOENT instead of becoming a plain file.
  // O_NOCTTY keeps a terminal device from becoming the process's controlling terminal.
  int raw = ::open(p.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (raw < 0) {
    // Every open failure is labelled unavailable, whatever the errno.
    return wrapErr(Error(ErrorKind::kUnavailable, errnoText(errno)), fmt::format("USB yazıcı açılamadı ({})", path));
  }
  FileDescriptor fd(raw);
  auto written = writeAll(fd.get(), bytes);
  if (!written) return wrapErr(written.error(), "USB yazıcıya yazılamadı");
  return {};
}

Status printFile(std::string_view path, const std::vector<uint8_t>& bytes) {
  if (path.empty()) return invalid(std::string(kFilePathEmptyText));
  std::string p(path);
  // O_APPEND places each job after the earlier ones, and O_CREAT makes the file on the first job.
  int raw = ::open(p.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (raw < 0) {
    return wrapErr(Error(ErrorKind::kUnavailable, errnoText(errno)), fmt::format("dosya açılamadı ({})", path));
  }
  FileDescriptor fd(raw);
  auto st = writeAll(fd.get(), bytes);
  if (!st) return wrapErr(st.error(), fmt::format("dosyaya yazılamadı ({})", path));
  return {};
}

Status sendToPrinter(std::string_view type, std::string_view address,
                     const std::vector<uint8_t>& bytes, Spooler& spooler,
                     const NetworkTimeouts& timeouts) {
  // A network job through this dispatcher gets a single try; retrying lives in
  // printNetworkWithRetry.
  if (type == "network") return printNetwork(address, bytes, timeouts);
  if (type == "usb") return printUSB(address, bytes);
  if (type == "file") return printFile(address, bytes);
  if (type == "windows") {
    if (address.empty()) return invalid(std::string(kQueueEmptyText));
    return spooler.RawPrint(address, bytes);
  }
  // Any other type, "none" included, succeeds without sending anything.
  return {};
}

}  // namespace brivex
