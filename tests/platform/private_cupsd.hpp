#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace brivex::testing {

inline uint16_t freeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// A private CUPS scheduler (scripts/cupsd-test.sh) in a folder of its own
// under the current (build) folder, with one raw queue printing to
// socket://127.0.0.1:printerPort. ctest runs each test in its own process,
// two at a time, so the folder carries the process id.
class PrivateCupsd {
 public:
  PrivateCupsd(const std::string& queue, uint16_t printerPort)
      : dir_(std::filesystem::current_path() / ("cupsd-test-" + std::to_string(::getpid()))),
        port_(freeLoopbackPort()) {
    const std::string cmd = "bash '" + script().string() + "' start '" + dir_.string() + "' " +
                            std::to_string(port_) + " " + std::to_string(printerPort) + " " + queue +
                            " >'" + outputPath() + "' 2>&1";
    started_ = std::system(cmd.c_str()) == 0;
    // libcups reads the server from the environment in every thread.
    ::setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(port_)).c_str(), 1);
  }
  // Stops the scheduler; its folder is removed unless `keepLogs`.
  void stop(bool keepLogs) {
    const std::string cmd = "bash '" + script().string() + "' stop '" + dir_.string() + "'";
    [[maybe_unused]] int rc = std::system(cmd.c_str());
    if (started_ && !keepLogs) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
      std::filesystem::remove(outputPath(), ec);
    }
  }

  bool started() const { return started_; }
  std::string outputPath() const { return dir_.string() + ".out"; }

 private:
  static std::filesystem::path script() {
    return std::filesystem::path(BRIVEX_SOURCE_DIR) / "scripts" / "cupsd-test.sh";
  }

  std::filesystem::path dir_;
  uint16_t port_;
  bool started_ = false;
};

}  // namespace brivex::testing
