#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace brivex::testing {

// The real brivex program started as a child process with its own
// environment; standard output is read line by line, standard error goes to
// a file the test can read.
class ProgramUnderTest {
 public:
  ProgramUnderTest(const std::string& program, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env, const std::string& stderrPath);
  ~ProgramUnderTest();  // SIGTERM, then SIGKILL after 15 s

  // The next line of standard output (without "\n"), or "" on time-out/EOF.
  std::string readLine(std::chrono::milliseconds timeout);
  // Sends SIGTERM and waits; returns the exit status (-1 on time-out, 128+n
  // for a signal).
  int terminate(std::chrono::milliseconds timeout);
  // Waits for the program to end by itself.
  int wait(std::chrono::milliseconds timeout);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
  int status_ = -1;
  bool exited_ = false;
};

}  // namespace brivex::testing
