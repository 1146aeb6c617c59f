/*
 * Checks how Load fills the database path, JWT expiries, waiter port and JWT secret from
 * environment variables, and how it falls back to defaults when a value is unset, empty or
 * unparsable. The fixture unsets every variable in kVars before and after each test. It also
 * points BRIVEX_DB_PATH at a fresh temporary directory. The per-installation secret file sits at
 * the database path plus ".jwt-secret", so it lands in that directory and is deleted with it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/config.hpp"
#include "core/duration.hpp"

namespace brivex::config {
namespace {

// These are the variables the tests drive. SetUp and TearDown unset all of them, so a value from
// one test or from the shell cannot reach another test.
const char* const kVars[] = {"BRIVEX_DB_PATH", "BRIVEX_JWT_SECRET", "BRIVEX_JWT_ACCESS_EXPIRY",
                             "BRIVEX_JWT_REFRESH_EXPIRY", "BRIVEX_WAITER_PORT"};

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : kVars) unsetenv(v);
    // mkdtemp overwrites the trailing XXXXXX in place, which is why the template lives in a
    // mutable std::string passed through data().
    std::string tmpl = (std::filesystem::temp_directory_path() / "brivex-cfg-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    dbPath_ = dir_ + "/brivex.db";
    // Every test starts with the database, and so the secret file beside it, inside the temporary
    // directory.
    setenv("BRIVEX_DB_PATH", dbPath_.c_str(), 1);
  }
  void TearDown() override {
    for (const char* v : kVars) unsetenv(v);
    // Removes the database path and any .jwt-secret file the test produced.
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
  std::string dbPath_;
};

TEST_F(ConfigTest, DefaultsWhenNothingIsSet) {
  // Drops the fixture's path so Load must use defaultDBPath().
  unsetenv("BRIVEX_DB_PATH");
  setenv("BRIVEX_JWT_SECRET", "s", 1);  // keep the secret file out of the build folder
  Config c = Load();
  EXPECT_EQ(c.db.path, defaultDBPath());
  // Defaults are 8 hours for access, 24 hours for refresh and port 9090.
  EXPECT_EQ(c.jwt.accessExpiry, 8 * kNanosPerHour);
  EXPECT_EQ(c.jwt.refreshExpiry, 24 * kNanosPerHour);
  EXPECT_EQ(c.server.waiterAPIPort, 9090);
}

TEST_F(ConfigTest, DefaultDBPathIsBesideTheExecutable) {
  // /proc/self/exe resolves to the running test binary, so the expected default is that binary's
  // directory joined with brivex.db.
  auto exe = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(defaultDBPath(), (exe.parent_path() / "brivex.db").string());
}

// An empty value is treated as unset, so each field gets its default rather than a parse failure.
TEST_F(ConfigTest, EmptyVariablesCountAsUnset) {
  for (const char* v : {"BRIVEX_JWT_ACCESS_EXPIRY", "BRIVEX_JWT_REFRESH_EXPIRY",
                        "BRIVEX_WAITER_PORT"}) {
    setenv(v, "", 1);
  }
  Config c = Load();
  EXPECT_EQ(c.db.path, dbPath_);
  EXPECT_EQ(c.jwt.accessExpiry, 8 * kNanosPerHour);
  EXPECT_EQ(c.jwt.refreshExpiry, 24 * kNanosPerHour);
  EXPECT_EQ(c.server.waiterAPIPort, 9090);
}

// Each field falls back on its own when its text does not parse. "-2h" and "0" are kept as parsed,
// so negative and zero expiries are not replaced. "12" has no unit and "1d" uses an unaccepted
// unit, so both take the defaults.
TEST_F(ConfigTest, DurationsParseOrFallBack) {
  struct Case {
    const char* access;
    const char* refresh;
    int64_t wantAccess;
    int64_t wantRefresh;
  };
  const Case cases[] = {
      {"90m", "1h30m", 90 * 60 * kNanosPerSecond, 90 * 60 * kNanosPerSecond},
      {"one day", "one day", 8 * kNanosPerHour, 24 * kNanosPerHour},
      {"-2h", "0", -2 * kNanosPerHour, 0},
      {"12", "1d", 8 * kNanosPerHour, 24 * kNanosPerHour},
  };
  for (const Case& c : cases) {
    setenv("BRIVEX_JWT_ACCESS_EXPIRY", c.access, 1);
    setenv("BRIVEX_JWT_REFRESH_EXPIRY", c.refresh, 1);
    Config cfg = Load();
    EXPECT_EQ(cfg.jwt.accessExpiry, c.wantAccess) << c.access;
    EXPECT_EQ(cfg.jwt.refreshExpiry, c.wantRefresh) << c.refresh;
  }
}

// A port is accepted only as a whole integer with at most one leading sign. A space, decimal
// point, second sign, trailing letter or value beyond int64 gives 9090. No range is applied, so -5
// and 70000 come back unchanged.
TEST_F(ConfigTest, PortParsesOrFallsBack) {
  struct Case {
    const char* text;
    int64_t want;
  };
  const Case cases[] = {{"8080", 8080}, {"-5", -5},     {"+7", 7},     {"70000", 70000},
                        {"abc", 9090},  {"80x", 9090},  {" 80", 9090}, {"+-5", 9090},
                        {"1.5", 9090},  {"99999999999999999999", 9090}};
  for (const Case& c : cases) {
    setenv("BRIVEX_WAITER_PORT", c.text, 1);
    EXPECT_EQ(Load().server.waiterAPIPort, c.want) << c.text;
  }
}

// A secret set in the environment takes priority, and no secret file is created for it.
TEST_F(ConfigTest, SecretFromTheEnvironmentWinsAndWritesNoFile) {
  setenv("BRIVEX_JWT_SECRET", "from-env", 1);
  EXPECT_EQ(Load().jwt.secret, "from-env");
  EXPECT_FALSE(std::filesystem::exists(dbPath_ + ".jwt-secret"));
}

// With no BRIVEX_JWT_SECRET, Load generates a 39-character alphanumeric secret and stores it with
// mode 0600. A second Load returns the stored secret instead of generating a new one.
TEST_F(ConfigTest, InstallationSecretIsRandomPrivateAndKept) {
  Config first = Load();
  const std::string file = dbPath_ + ".jwt-secret";
  ASSERT_EQ(first.jwt.secret.size(), 39u);
  for (char ch : first.jwt.secret) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch)));
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Kept for the installation: the next start reads the same secret.
  EXPECT_EQ(Load().jwt.secret, first.jwt.secret);

  // Another installation gets another secret.
  std::string other = dir_ + "/other.db";
  // The secret is tied to the database path, so a path with no file yet receives a different
  // generated secret.
  EXPECT_NE(installationSecret(other), first.jwt.secret);
}

// An existing file's first line is used without its newline, and the file's mode is tightened from
// 0644 to 0600.
TEST_F(ConfigTest, LooseSecretFileIsMadePrivate) {
  const std::string file = dbPath_ + ".jwt-secret";
  std::ofstream(file) << "abcdefghijklmnopqrstuvwxyz0123456789ABC\n";
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  EXPECT_EQ(Load().jwt.secret, "abcdefghijklmnopqrstuvwxyz0123456789ABC");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// An empty file is not accepted as a secret. A new 39-character secret is generated and written as
// the file's first line.
TEST_F(ConfigTest, EmptySecretFileIsReplaced) {
  const std::string file = dbPath_ + ".jwt-secret";
  std::ofstream(file).close();
  std::string secret = Load().jwt.secret;
  EXPECT_EQ(secret.size(), 39u);
  std::ifstream in(file);
  std::string stored;
  std::getline(in, stored);
  EXPECT_EQ(stored, secret);
}

}  // namespace
}  // namespace brivex::config
