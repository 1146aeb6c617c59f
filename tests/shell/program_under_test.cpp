/*
 * Starts a program as a child process with its standard output on a pipe and its standard error in
 * a file, then lets a test read output lines, wait for exit or send SIGTERM. The constructor sets
 * pid_ and out_. readLine keeps unread bytes in buffer_ between calls. wait records the outcome in
 * status_ and exited_, so later wait or terminate calls return it without reaping again. The
 * destructor falls back to SIGKILL if the child is still running.
 */
#include "program_under_test.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

extern char** environ;

namespace brivex::testing {

ProgramUnderTest::ProgramUnderTest(const std::string& program, const std::vector<std::string>& args,
                                   const std::map<std::string, std::string>& env, const std::string& stderrPath) {
  int pipeFds[2];
  // If pipe fails no child is started, and pid_ and out_ stay -1.
  if (::pipe(pipeFds) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(pipeFds[1], 1);
    int err = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) ::dup2(err, 2);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    // The test runner may block signals; the program must see SIGTERM.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // An empty value unsets the variable, so a test can remove one inherited from its own
    // environment; otherwise setenv overwrites.
    for (const auto& [k, v] : env) {
      if (v.empty()) {
        ::unsetenv(k.c_str());
      } else {
        ::setenv(k.c_str(), v.c_str(), 1);
      }
    }
    // execv needs argv[0] (the program path), the arguments, then a null terminator. If exec fails
    // the child exits with 127.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  out_ = pipeFds[0];
}

ProgramUnderTest::~ProgramUnderTest() {
  if (pid_ > 0 && !exited_) terminate(std::chrono::seconds(15));
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) ::close(out_);
}

std::string ProgramUnderTest::readLine(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // A complete buffered line is returned before reading more, so several lines arriving in one
    // read come out one per call.
    if (size_t nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    // Recomputed each round so the whole call is bounded by timeout.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return "";
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
    char buf[1024];
    ssize_t n = ::read(out_, buf, sizeof(buf));
    if (n <= 0) return "";
    buffer_.append(buf, static_cast<size_t>(n));
  }
}

int ProgramUnderTest::wait(std::chrono::milliseconds timeout) {
  if (exited_) return status_;
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      // Example: a normal exit 0 gives 0; death by SIGTERM (15) without a handler gives 143.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // exited_ stays false on time-out, so the destructor can still escalate.
  return -1;
}

int ProgramUnderTest::terminate(std::chrono::milliseconds timeout) {
  if (exited_) return status_;
  ::kill(pid_, SIGTERM);
  return wait(timeout);
}

}  // namespace brivex::testing
