// Which libraries the real program maps per shell: the browser and headless
// shells must never load GTK or WebKitGTK (they cost two thirds of the
// memory of a headless server); the window shell loads them from its module.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "program_under_test.hpp"

namespace brivex {
namespace {

using testing::ProgramUnderTest;

uint16_t freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  socklen_t len = sizeof(addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits until the program's log has the start-up line.
bool waitStarted(const std::string& log) {
  for (int i = 0; i < 600; ++i) {
    if (readFile(log).find("Brivex başlatıldı") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

struct ShellRun {
  std::string dir;
  std::unique_ptr<ProgramUnderTest> program;

  explicit ShellRun(const std::string& shell, bool display = false) {
    char tmpl[] = "/tmp/brivex-libs-XXXXXX";
    dir = mkdtemp(tmpl);
    std::map<std::string, std::string> env{
        {"BRIVEX_DB_PATH", dir + "/brivex.db"},
        {"BRIVEX_WAITER_PORT", std::to_string(freePort())},
        {"BRIVEX_FIREBASE_PROJECT_ID", ""},
        {"BRIVEX_FIREBASE_API_KEY", ""},
    };
    if (!display) {
      env["DISPLAY"] = "";
      env["WAYLAND_DISPLAY"] = "";
    }
    program = std::make_unique<ProgramUnderTest>(BRIVEX_PROGRAM, std::vector<std::string>{"--shell=" + shell},
                                                 env, dir + "/stderr.log");
  }
  ~ShellRun() {
    program.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string log() const { return readFile(dir + "/stderr.log"); }
  std::string maps() const { return readFile("/proc/" + std::to_string(program->pid()) + "/maps"); }
};

TEST(ShellLibraries, BrowserAndHeadlessNeverMapTheWebView) {
  for (const char* shell : {"headless", "browser"}) {
    SCOPED_TRACE(shell);
    ShellRun run(shell);
    ASSERT_TRUE(waitStarted(run.dir + "/stderr.log")) << run.log();
    const std::string maps = run.maps();
    ASSERT_NE(maps.find("libsqlite3"), std::string::npos) << "maps unreadable?";
    for (const char* lib : {"libwebkit2gtk", "libjavascriptcoregtk", "libgtk-3", "libgdk-3", "brivex-window"}) {
      EXPECT_EQ(maps.find(lib), std::string::npos) << lib;
    }
    EXPECT_EQ(run.program->terminate(std::chrono::seconds(20)), 0) << run.log();
  }
}

// The window shell finds its module beside the program and opens the
// window (run under a virtual display; skipped without one).
TEST(ShellLibraries, WindowShellLoadsItsModuleBesideTheProgram) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no display (run under xvfb-run)";
  ShellRun run("window", true);
  ASSERT_TRUE(waitStarted(run.dir + "/stderr.log")) << run.log();
  const std::string maps = run.maps();
  EXPECT_NE(maps.find("brivex-window.so"), std::string::npos);
  EXPECT_NE(maps.find("libwebkit2gtk"), std::string::npos);
  EXPECT_EQ(run.program->terminate(std::chrono::seconds(30)), 0) << run.log();
}

}  // namespace
}  // namespace brivex
