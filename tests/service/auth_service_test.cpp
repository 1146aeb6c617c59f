/*
 * Tests the PIN-login and token service end to end: JWT encoding and validation against a fixed
 * clock, user create/update/delete rules for PINs and roles, login throttling and flood alerts,
 * audit rows, refresh-token rotation and session-end notifications. Pure token checks build an
 * AuthService with no user repository. Everything else uses the database fixture, whose users,
 * settings and db members the service reaches through its constructor and attach(). A shared
 * FixedClock and injected throttle clocks let each test move time by exact seconds. Tokens for the
 * pure checks are hand-built with ordered_json, so the claim order, and with it the signed bytes,
 * is fixed.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <thread>

#include "core/clock.hpp"
#include "core/duration.hpp"
#include "core/timestamp.hpp"
#include "service/auth_service.hpp"
#include "service/jwt.hpp"
#include "service/password.hpp"
#include "support/database_fixture.hpp"

namespace brivex {
namespace {

using nlohmann::ordered_json;

// Signing key for every service built here, unless a test gives another on purpose. Tokens signed
// with it pass the signature check, so each case in the tables below fails only on the field it
// changes.
constexpr const char* kSecret = "test-secret-of-the-installation-0123456";

config::JWTConfig jwtConfig() {
  // Field order is secret, access-token lifetime, refresh-token lifetime. The pair test checks
  // access exp = iat + 8 h and refresh exp = iat + 24 h.
  return {kSecret, 8 * kNanosPerHour, 24 * kNanosPerHour};
}

// 2025-01-15 14:30:12.5 UTC, a fixed instant for clock-sensitive checks.
constexpr int64_t kNow = 1736951412;

// Builds an instant from Unix seconds plus a nanosecond part. Tests use kNow with 0.5 s or 0.9 s
// to show that the service compares whole seconds.
Timestamp at(int64_t seconds, int32_t nanos = 0) { return Timestamp::fromUnix(seconds, nanos); }

// exp and nbf are left out when nullopt, so the "no expiry" cases carry no exp key at all rather
// than a null.
ordered_json claimsJSON(std::optional<int64_t> exp, std::optional<int64_t> nbf = std::nullopt) {
  // ordered_json keeps insertion order, so dump() gives user_id, name, role, exp, nbf every time.
  ordered_json c;
  c["user_id"] = "u1";
  c["name"] = "Ayşe";
  c["role"] = "waiter";
  if (exp) c["exp"] = *exp;
  if (nbf) c["nbf"] = *nbf;
  return c;
}

std::string token(const std::string& alg, const ordered_json& claims,
                  const std::string& key = kSecret) {
  ordered_json header;
  header["alg"] = alg;
  header["typ"] = "JWT";
  // jwt::sign's result is dereferenced without a check, so the helper assumes the algorithm was
  // accepted by isHmacAlgorithm.
  if (jwt::isHmacAlgorithm(alg)) return *jwt::sign(header, claims, key);
  // Foreign algorithms: any signature bytes, the key choice must refuse first.
  return jwt::base64UrlEncode(header.dump()) + "." + jwt::base64UrlEncode(claims.dump()) + "." +
         jwt::base64UrlEncode("not-a-real-signature");
}

// Round trip over the empty string, one-, two- and three-byte tails, and bytes holding a NUL and
// high bits. The explicit length keeps the embedded NUL from cutting the string.
TEST(Jwt, Base64UrlRoundTripAndStrictDecoding) {
  for (const std::string& s : std::vector<std::string>{"", "f", "fo", "foo", "foob", std::string("\xff\xfe\x00\x01", 4)}) {
    auto back = jwt::base64UrlDecode(jwt::base64UrlEncode(s));
    ASSERT_TRUE(back.has_value()) << s;
    EXPECT_EQ(*back, s);
  }
  // Shows the URL alphabet ('-' and '_' stand where standard base64 uses '+' and '/') and that no
  // '=' padding is written.
  EXPECT_EQ(jwt::base64UrlEncode("\xfb\xff"), "-_8");
  // The strict decoder refuses padding, standard-alphabet characters, a one-character length no
  // byte count can produce, and "Zh", whose unused trailing bits are not zero.
  for (const char* bad : {"Zm9v=", "Zm9v+", "Zm9v/", "Z", "Zm9=", "Zh"}) {
    EXPECT_FALSE(jwt::base64UrlDecode(bad).has_value()) << bad;
  }
}

struct ValidationCase {
  const char* what;
  std::string token;
  // On a refusal, the test only checks that errorPart appears somewhere in the message, so a case
  // can name just the library's distinctive phrase.
  const char* errorPart;  // nullptr: accepted
};

TEST(AuthServiceToken, ValidationTable) {
  // No user repository: ValidateToken checks only signature, algorithm and time claims. The clock
  // sits half a second past kNow, which is what makes exp == kNow already expired.
  AuthService auth(nullptr, jwtConfig(), std::make_shared<FixedClock>(at(kNow, 500000000)));

  const std::string good = token("HS256", claimsJSON(kNow + 1));
  std::string tamperedSig = good;
  // Changes only the last character of the signature segment, and never to the same character, so
  // the token differs in exactly one byte.
  tamperedSig.back() = tamperedSig.back() == 'A' ? 'B' : 'A';
  // A second token with the same claims. Its header and signature are kept while its payload is
  // swapped below.
  std::string tamperedPayload = token("HS256", claimsJSON(kNow + 1));
  {
    // Same signature, payload with another role.
    auto dot1 = tamperedPayload.find('.');
    // dot1 and dot2 bound the payload segment. The header prefix through dot1 and the signature
    // from dot2 on are kept byte for byte.
    auto dot2 = tamperedPayload.find('.', dot1 + 1);
    ordered_json forged = claimsJSON(kNow + 1);
    forged["role"] = "admin";
    // The forged payload grants a different role. Since the signature covers header.payload, it no
    // longer matches and must be refused as invalid.
    tamperedPayload = tamperedPayload.substr(0, dot1 + 1) + jwt::base64UrlEncode(forged.dump()) +
                      tamperedPayload.substr(dot2);
  }

  // Time cases are traced against now = kNow + 0.5 s, compared as kNow. exp = kNow + 1 passes, exp
  // = kNow fails, and nbf = kNow passes while nbf = kNow + 1 does not. RS256, ES256 and "none" are
  // refused by name before their fake signature is looked at.
  const std::vector<ValidationCase> cases = {
      {"HS256 before expiry", good, nullptr},
      {"HS384 accepted", token("HS384", claimsJSON(kNow + 60)), nullptr},
      {"HS512 accepted", token("HS512", claimsJSON(kNow + 60)), nullptr},
      {"no exp at all", token("HS256", claimsJSON(std::nullopt)), "token has no expiry"},
      {"expired at this very second", token("HS256", claimsJSON(kNow)), "token is expired"},
      {"expired earlier", token("HS256", claimsJSON(kNow - 3600)), "token is expired"},
      {"not before next second", token("HS256", claimsJSON(kNow + 60, kNow + 1)), "not valid yet"},
      {"not before this second", token("HS256", claimsJSON(kNow + 60, kNow)), nullptr},
      {"RS256 refused", token("RS256", claimsJSON(kNow + 60)),
       "beklenmeyen imzalama metodu: RS256"},
      {"ES256 refused", token("ES256", claimsJSON(kNow + 60)),
       "beklenmeyen imzalama metodu: ES256"},
      {"none refused", token("none", claimsJSON(kNow + 60)), "beklenmeyen imzalama metodu: none"},
      {"unknown algorithm", token("XY999", claimsJSON(kNow + 60)), "signing method"},
      {"tampered signature", tamperedSig, "signature is invalid"},
      {"tampered payload", tamperedPayload, "signature is invalid"},
      {"other secret", token("HS256", claimsJSON(kNow + 60), "another-secret"),
       "signature is invalid"},
      {"two segments", good.substr(0, good.rfind('.')), "segments"},
      {"empty", "", "segments"},
      {"exp as text", token("HS256", [] {
         // exp as a string rather than a number must give a malformed-claims error, not be read as
         // missing or as zero.
         auto c = claimsJSON(std::nullopt);
         c["exp"] = "tomorrow";
         return c;
       }()),
       "malformed"},
  };
  // Accepted cases must decode to the fixed user_id and name. Refused ones must carry the
  // service's common prefix followed by the underlying reason.
  for (const auto& c : cases) {
    auto claims = auth.ValidateToken(c.token);
    if (c.errorPart == nullptr) {
      ASSERT_TRUE(claims.has_value()) << c.what << ": " << claims.error().message();
      EXPECT_EQ(claims->userId, "u1") << c.what;
      EXPECT_EQ(claims->name, "Ayşe") << c.what;
    } else {
      ASSERT_FALSE(claims.has_value()) << c.what;
      const std::string& msg = claims.error().message();
      // Every refusal from ValidateToken starts with this prefix, whatever layer produced the
      // reason.
      EXPECT_TRUE(msg.starts_with("token geçersiz: ")) << c.what << ": " << msg;
      EXPECT_NE(msg.find(c.errorPart), std::string::npos) << c.what << ": " << msg;
    }
  }
}

// Fixture for tests that need users, settings and the event journal. db, users and settings come
// from DatabaseFixture, and rowCount counts raw table rows, soft-deleted users included.
class AuthServiceTest : public testing::DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    // The audit log writes into the same database, so allPayloads() below sees its rows.
    audit = std::make_shared<AuditLog>(db);
    auth = std::make_unique<AuthService>(users, jwtConfig(), clock);
    // attach() supplies the database, settings store and audit log after construction. Tests that
    // build another service, as after a simulated restart, repeat the call before logging in.
    auth->attach(db, settings, audit);
    // Tests that try many wrong PINs are not about the throttle; the one
    // that is sets its own.
    LoginThrottle::Options relaxed;
    relaxed.maxFailures = 1000;
    // Options left at their defaults apart from maxFailures. The throttle tests replace the whole
    // throttle through setThrottle with a clock of their own.
    auth->setThrottle(relaxed);
  }
  // Every payload of the journal, for checks that no secret reached it.
  std::string allPayloads() {
    std::string out;
    // Each line holds one event's payload and its aggregate id, so a PIN leaked into either column
    // shows up in the text.
    EXPECT_TRUE(db->Query("SELECT payload || ' ' || aggregate_id FROM event_logs", {}, [&](const Row& r) {
                    out += r.text(0) + "\n";
                  }).has_value());
    return out;
  }
  // Shared with the service through the constructor, so clock->set and clock->advance move the
  // service's notion of now.
  std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(at(kNow, 500000000));
  std::shared_ptr<AuditLog> audit;
  // On failure the expectation is recorded and an empty User is returned, so the rest of the test
  // runs and reports its own failures.
  User create(const std::string& name, const std::string& pin, const std::string& role = "waiter") {
    auto u = auth->CreateUser(name, pin, role);
    EXPECT_TRUE(u.has_value()) << name << ": " << u.error().message();
    return u.value_or(User{});
  }
  std::unique_ptr<AuthService> auth;
};

TEST_F(AuthServiceTest, TokenPairCarriesClaimsInOrderAndBothExpiries) {
  // Nanos are dropped: iat becomes kNow and exp kNow + 8 h, not rounded up.
  clock->set(at(kNow, 900000000));  // claims are whole seconds, cut down
  User u = create("Ayşe", "4321");
  auto pair = auth->generateTokenPair(u);
  ASSERT_TRUE(pair.has_value());
  // expiresAt reports the access token's exp as Unix seconds.
  EXPECT_EQ(pair->expiresAt, kNow + 8 * 3600);

  // Splits a token at its first two dots and decodes header and payload. It assumes a well-formed
  // token, since decode results are dereferenced.
  auto segments = [](const std::string& t) {
    auto d1 = t.find('.');
    auto d2 = t.find('.', d1 + 1);
    return std::pair{*jwt::base64UrlDecode(t.substr(0, d1)),
                     *jwt::base64UrlDecode(t.substr(d1 + 1, d2 - d1 - 1))};
  };
  auto [header, payload] = segments(pair->accessToken);
  // The service signs with HS256 and writes alg before typ.
  EXPECT_EQ(header, R"({"alg":"HS256","typ":"JWT"})");
  const std::string ver = auth->credentialVersion(u);
  // The credential version is a 16-character value. The tests below show that a PIN or role change
  // invalidates tokens carrying the old one.
  EXPECT_EQ(ver.size(), 16u);
  // Both tokens name their login ("fam"); the refresh token has an id of
  // its own, so a used one can be told from the current one.
  ASSERT_EQ(pair->family.size(), 36u);
  // The exact payload: claim order and both ids are fixed, sub repeats user_id, and there is no
  // nbf. Any reordering changes the signed bytes and fails this line.
  EXPECT_EQ(payload, fmt::format(R"({{"user_id":"{}","name":"Ayşe","role":"waiter","token_type":"access","ver":"{}","fam":"{}","sub":"{}","exp":{},"iat":{}}})",
                                 u.id, ver, pair->family, u.id, kNow + 8 * 3600, kNow));
  auto [rHeader, rPayload] = segments(pair->refreshToken);
  // The refresh payload matches the access one up to token_type and exp, then adds a jti, which is
  // checked by length only.
  const std::string prefix = fmt::format(R"({{"user_id":"{}","name":"Ayşe","role":"waiter","token_type":"refresh","ver":"{}","fam":"{}","sub":"{}","exp":{},"iat":{},"jti":")",
                                         u.id, ver, pair->family, u.id, kNow + 24 * 3600, kNow);
  EXPECT_TRUE(rPayload.starts_with(prefix)) << rPayload;
  // A 36-character jti plus its closing quote and the closing brace, hence 2.
  EXPECT_EQ(rPayload.size(), prefix.size() + 36 + 2) << rPayload;

  // Each kind opens only its own door.
  EXPECT_TRUE(auth->Authenticate(pair->accessToken).has_value());
  // A refresh token presented where an access token is expected is refused with the wrong-type
  // message, not a signature error.
  auto refreshAsAccess = auth->Authenticate(pair->refreshToken);
  ASSERT_FALSE(refreshAsAccess.has_value());
  EXPECT_EQ(refreshAsAccess.error().message(), "token geçersiz: yanlış token türü");
  EXPECT_EQ(refreshAsAccess.error().kind(), ErrorKind::kUnauthenticated);
  // The same check runs the other way in Refresh.
  auto accessAsRefresh = auth->Refresh(pair->accessToken);
  ASSERT_FALSE(accessAsRefresh.has_value());
  EXPECT_EQ(accessAsRefresh.error().message(), "token geçersiz: yanlış token türü");
  // Only the right kind succeeds, and the refreshed pair is for the same user.
  auto refreshed = auth->Refresh(pair->refreshToken);
  ASSERT_TRUE(refreshed.has_value()) << refreshed.error().message();
  EXPECT_EQ(refreshed->user.id, u.id);
}

TEST_F(AuthServiceTest, LoginWalksActiveUsersByName) {
  User zeynep = create("Zeynep", "1111");
  User ali = create("Ali", "2222");
  User deleted = create("Deniz", "3333");
  // DeleteUser deactivates: the user row stays but no longer takes part in login.
  ASSERT_TRUE(auth->DeleteUser(deleted.id).has_value());

  // Login is by PIN alone, so the PIN must identify exactly one active user.
  auto ok = auth->LoginWithPIN("1111");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->user.id, zeynep.id);
  auto claims = auth->ValidateToken(ok->tokens.accessToken);
  ASSERT_TRUE(claims.has_value());
  EXPECT_EQ(claims->userId, zeynep.id);

  // A deactivated user's PIN, an unknown PIN, the empty string and PINs padded with a space all
  // get the same message, so a reply never says which case it was.
  for (const char* bad : {"3333", "9999", "", " 1111", "1111 "}) {
    auto r = auth->LoginWithPIN(bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error().message(), "geçersiz PIN") << bad;
  }

  // UpdateUser refuses another active user's PIN, as CreateUser does; the
  // user's own PIN may be given again.
  auto taken = auth->UpdateUser(zeynep.id, "", "2222", "");
  ASSERT_FALSE(taken.has_value());
  EXPECT_EQ(taken.error().message(), "bu PIN zaten kullanılıyor");
  // Giving one's own current PIN again is not a clash.
  EXPECT_TRUE(auth->UpdateUser(zeynep.id, "", "1111", "").has_value());
  auto stillAli = auth->LoginWithPIN("2222");
  ASSERT_TRUE(stillAli.has_value());
  EXPECT_EQ(stillAli->user.id, ali.id);
  // A deactivated user's PIN is free again.
  EXPECT_TRUE(auth->UpdateUser(zeynep.id, "", "3333", "").has_value());
}

TEST_F(AuthServiceTest, CreateRefusesActivePinButReusesDeactivatedOne) {
  User first = create("Ali", "5555");
  // Refused before anything is stored: the row count stays at one.
  auto dup = auth->CreateUser("Veli", "5555", "cashier");
  ASSERT_FALSE(dup.has_value());
  EXPECT_EQ(dup.error().message(), "bu PIN zaten kullanılıyor");
  EXPECT_EQ(rowCount("users"), 1);

  // After deactivation the same PIN may be given to a new user, and login then finds the new user,
  // with the new role.
  ASSERT_TRUE(auth->DeleteUser(first.id).has_value());
  User second = create("Veli", "5555", "cashier");
  auto login = auth->LoginWithPIN("5555");
  ASSERT_TRUE(login.has_value());
  EXPECT_EQ(login->user.id, second.id);
  EXPECT_EQ(login->user.role, "cashier");
}

// One validity rule (4 to 6 ASCII digits) is applied by CreateUser, UpdateUser and LoginWithPIN
// alike.
TEST_F(AuthServiceTest, OnePinRuleForCreateUpdateAndLogin) {
  User u = create("Kısa", "123456");
  struct Case {
    std::string pin;
    bool ok;
  };
  // Refused: three or seven digits, a letter, leading or trailing space, empty, non-ASCII digits,
  // an embedded NUL (length given explicitly so it survives) and 73 digits.
  const std::vector<Case> cases = {
      {"1234", true}, {"12345", true}, {"654321", true}, {"123", false}, {"1234567", false},
      {"12a4", false}, {" 1234", false}, {"1234 ", false}, {"", false}, {"١٢٣٤", false},
      {std::string("12\0" "34", 5), false}, {std::string(73, '7'), false},
  };
  for (const auto& c : cases) {
    auto created = auth->CreateUser("Yeni", c.pin, "waiter");
    if (c.ok) {
      ASSERT_TRUE(created.has_value()) << c.pin << ": " << created.error().message();
      // Accepted PINs are deleted at once, so the next case does not clash with them.
      ASSERT_TRUE(auth->DeleteUser(created->id).has_value());
      continue;
    }
    ASSERT_FALSE(created.has_value()) << c.pin;
    // Malformed PINs are reported as invalid input, a different kind from a failed login.
    EXPECT_EQ(created.error().message(), "PIN 4-6 haneli olmalı ve yalnızca rakam içermeli") << c.pin;
    EXPECT_EQ(created.error().kind(), ErrorKind::kInvalidInput) << c.pin;
    if (!c.pin.empty()) {  // an empty PIN in an update keeps the old one
      auto updated = auth->UpdateUser(u.id, "Başka Ad", c.pin, "");
      ASSERT_FALSE(updated.has_value()) << c.pin;
      EXPECT_EQ(updated.error().message(), "PIN 4-6 haneli olmalı ve yalnızca rakam içermeli") << c.pin;
    }
    // Login with a malformed PIN gives the same reply as a wrong one, not the validation message.
    auto login = auth->LoginWithPIN(c.pin);
    ASSERT_FALSE(login.has_value()) << c.pin;
    EXPECT_EQ(login.error().message(), "geçersiz PIN") << c.pin;
  }
  // Every refused update must have left the stored name and PIN hash as they were.
  auto stored = users->GetByID(u.id);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->name, "Kısa") << "a refused update changes nothing";
  EXPECT_EQ(stored->pin, u.pin);
}

TEST_F(AuthServiceTest, UpdateKeepsEmptyFieldsAndRefusesDeactivatedUser) {
  User u = create("Ali", "1212", "waiter");
  // All-empty arguments leave every field, the PIN hash included, unchanged and still succeed.
  auto same = auth->UpdateUser(u.id, "", "", "");
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(same->name, "Ali");
  EXPECT_EQ(same->role, "waiter");
  EXPECT_EQ(same->pin, u.pin);

  auto changed = auth->UpdateUser(u.id, "Ali Veli", "3434", "cashier");
  ASSERT_TRUE(changed.has_value());
  EXPECT_TRUE(auth->LoginWithPIN("3434").has_value());
  EXPECT_FALSE(auth->LoginWithPIN("1212").has_value());

  ASSERT_TRUE(auth->DeleteUser(u.id).has_value());
  // A deactivated user counts as not found for an update.
  auto gone = auth->UpdateUser(u.id, "X", "", "");
  ASSERT_FALSE(gone.has_value());
  // The message ends with the repository's not-found text appended after the service's own.
  EXPECT_EQ(gone.error().message(), "kullanıcı bulunamadı: record not found");
}

TEST_F(AuthServiceTest, RefreshUsesCurrentRecordAndFailsForDeletedUser) {
  User u = create("Ali", "1212", "waiter");
  auto login = auth->LoginWithPIN("1212");
  ASSERT_TRUE(login.has_value());
  // Only the name changes, which leaves the refresh token valid.
  ASSERT_TRUE(auth->UpdateUser(u.id, "Ali Can", "", "").has_value());
  // Refresh reads the user again, so the new access token carries the new name rather than the one
  // in the old token.
  auto fresh = auth->Refresh(login->tokens.refreshToken);
  ASSERT_TRUE(fresh.has_value()) << fresh.error().message();
  EXPECT_EQ(fresh->user.name, "Ali Can");
  auto claims = auth->Authenticate(fresh->tokens.accessToken);
  ASSERT_TRUE(claims.has_value());
  EXPECT_EQ(claims->name, "Ali Can");

  ASSERT_TRUE(auth->DeleteUser(u.id).has_value());
  // After deletion the refresh token is refused with a user-not-found reason.
  auto refused = auth->Refresh(fresh->tokens.refreshToken);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "token geçersiz: kullanıcı bulunamadı");

  // Three segments that do not decode still get the common invalid-token prefix.
  auto bad = auth->Refresh("x.y.z");
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().message().starts_with("token geçersiz: "));
}

// The service's clock decides: the access token ends at its eighth hour,
// the refresh token still buys a new pair until its own day is over.
TEST_F(AuthServiceTest, AccessEndsBeforeRefreshOnTheServicesClock) {
  // Login happens at kNow + 0.5 s, so the access token's exp is kNow + 8 h and the refresh token's
  // is kNow + 24 h.
  create("Ali", "1212", "waiter");
  auto login = auth->LoginWithPIN("1212");
  ASSERT_TRUE(login.has_value());
  const std::string access = login->tokens.accessToken;
  ASSERT_TRUE(auth->Authenticate(access).has_value());

  // Now kNow + 8 h − 0.5 s, which is second kNow + 8 h − 1, still below exp.
  clock->advance(8 * kNanosPerHour - kNanosPerSecond);
  EXPECT_TRUE(auth->Authenticate(access).has_value()) << "a second before its end";
  // Now the seconds equal exp, and equality already counts as expired.
  clock->advance(kNanosPerSecond);
  auto ended = auth->Authenticate(access);
  ASSERT_FALSE(ended.has_value());
  // Authenticate reports expiry with a session-ended message, not the library text that
  // ValidateToken passes on.
  EXPECT_EQ(ended.error().message(), "oturum süresi doldu");

  // The refresh token, 16 hours from its own end, still buys a new pair.
  auto fresh = auth->Refresh(login->tokens.refreshToken);
  ASSERT_TRUE(fresh.has_value()) << fresh.error().message();
  EXPECT_TRUE(auth->Authenticate(fresh->tokens.accessToken).has_value());

  // Total advance is now 24 h, exactly the refresh token's exp.
  clock->advance(16 * kNanosPerHour);
  // The same refresh token a second time gets the expiry reply rather than the reused-token reply,
  // so expiry is checked first.
  auto late = auth->Refresh(login->tokens.refreshToken);
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error().message(), "oturum süresi doldu");
  EXPECT_EQ(late.error().kind(), ErrorKind::kUnauthenticated);
}

// A token stops working the moment its user is deleted or deactivated or
// their PIN or role changes; a name change alone leaves it valid.
TEST_F(AuthServiceTest, TokensDieWithTheirUsersCredentials) {
  // change runs after login. stillValid says whether the old access and refresh tokens must both
  // keep working.
  struct Case {
    const char* what;
    std::function<void(const User&)> change;
    bool stillValid;
  };
  const std::vector<Case> cases = {
      {"nothing", [](const User&) {}, true},
      {"name", [&](const User& u) { ASSERT_TRUE(auth->UpdateUser(u.id, "Yeni Ad", "", "").has_value()); }, true},
      {"pin", [&](const User& u) { ASSERT_TRUE(auth->UpdateUser(u.id, "", "8642", "").has_value()); }, false},
      {"role", [&](const User& u) { ASSERT_TRUE(auth->UpdateUser(u.id, "", "", "kitchen").has_value()); }, false},
      {"deleted", [&](const User& u) { ASSERT_TRUE(auth->DeleteUser(u.id).has_value()); }, false},
  };
  // Each case makes its own user with the same PIN and deletes it at the end, so the PIN is free
  // again for the next case.
  for (const auto& c : cases) {
    User u = create(std::string("Kişi ") + c.what, "9753", "waiter");
    auto login = auth->LoginWithPIN("9753");
    ASSERT_TRUE(login.has_value()) << c.what;
    c.change(u);
    auto access = auth->Authenticate(login->tokens.accessToken);
    // Both tokens are checked after the same change. A refresh here also rotates, but the test
    // only looks at whether it succeeded.
    auto refresh = auth->Refresh(login->tokens.refreshToken);
    EXPECT_EQ(access.has_value(), c.stillValid) << c.what;
    EXPECT_EQ(refresh.has_value(), c.stillValid) << c.what;
    if (!access) {
      EXPECT_EQ(access.error().kind(), ErrorKind::kUnauthenticated) << c.what;
    }
    (void)auth->DeleteUser(u.id);
  }
}

// A token that checked out once is not checked again in full on every
// request; the clock must still end it at its expiry second, and a token
// differing in one byte must still be checked in full.
TEST(AuthServiceToken, ACheckedTokenStillExpiresOnTime) {
  // No repository: the time checks alone decide. The clock starts at kNow + 0.5 s.
  auto clock = std::make_shared<FixedClock>(at(kNow, 500000000));
  AuthService auth(nullptr, jwtConfig(), clock);
  // exp two seconds ahead of kNow, so the token is good at kNow and kNow + 1 and expired from kNow
  // + 2.
  const std::string good = token("HS256", claimsJSON(kNow + 2));
  // Repeated checks of one token. The later ones may be answered from what the first check
  // learned.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(auth.ValidateToken(good).has_value());
  std::string tampered = good;
  // One flipped byte must not be taken for the token already checked.
  tampered.back() = tampered.back() == 'A' ? 'B' : 'A';
  EXPECT_FALSE(auth.ValidateToken(tampered).has_value());

  // kNow + 1.5 s: still below exp.
  clock->advance(kNanosPerSecond);
  EXPECT_TRUE(auth.ValidateToken(good).has_value());
  // kNow + 2.5 s: seconds equal exp, so the earlier success must not carry it past its end.
  clock->advance(kNanosPerSecond);
  auto late = auth.ValidateToken(good);
  ASSERT_FALSE(late.has_value());
  EXPECT_NE(late.error().message().find("token is expired"), std::string::npos) << late.error().message();
}

TEST_F(AuthServiceTest, ForgedOrExpiredTokensAreRefused) {
  User u = create("Ali", "1212", "admin");
  const std::string ver = auth->credentialVersion(u);
  // Signs with the real secret and the user's current ver, so each case fails only on the user id,
  // the exp or the token_type it sets. The empty type still writes a token_type key.
  auto signedClaims = [&](const std::string& userId, std::optional<int64_t> exp, const std::string& type) {
    ordered_json c;
    c["user_id"] = userId;
    c["name"] = "X";
    c["role"] = "admin";
    c["token_type"] = type;
    c["ver"] = ver;
    if (exp) c["exp"] = *exp;
    return token("HS256", c);
  };
  // The fixed clock at kNow + 0.5 s reads as kNow in whole seconds, so now - 1 is already past.
  const int64_t now = clock->now().unixSeconds();
  struct Case {
    const char* what;
    std::string token;
    const char* message;
  };
  // Every failure here is kUnauthenticated. Only expiry uses the session-ended wording; the others
  // carry the invalid-token prefix.
  const std::vector<Case> cases = {
      {"good", signedClaims(u.id, now + 60, "access"), nullptr},
      {"unknown user", signedClaims("no-such-user", now + 60, "access"), "token geçersiz: kullanıcı bulunamadı"},
      {"no expiry", signedClaims(u.id, std::nullopt, "access"), "token geçersiz: token has no expiry"},
      {"expired", signedClaims(u.id, now - 1, "access"), "oturum süresi doldu"},
      {"no kind", signedClaims(u.id, now + 60, ""), "token geçersiz: yanlış token türü"},
  };
  for (const auto& c : cases) {
    auto r = auth->Authenticate(c.token);
    if (!c.message) {
      EXPECT_TRUE(r.has_value()) << c.what << ": " << r.error().message();
      continue;
    }
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().message(), c.message) << c.what;
    EXPECT_EQ(r.error().kind(), ErrorKind::kUnauthenticated) << c.what;
  }
}

TEST_F(AuthServiceTest, DefaultUsersSeededOnceWithDistinctPins) {
  // Replaces the PINs EnsureDefaultAdmin will seed, so the test knows them.
  auth->setDefaultPins({"1357", "2468", "3579"});
  // Seeds one user for each of admin, waiter and kitchen, each reachable by its own PIN.
  ASSERT_TRUE(auth->EnsureDefaultAdmin().has_value());
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"1357", "admin"}, {"2468", "waiter"}, {"3579", "kitchen"}};
  for (auto [pin, role] : expected) {
    auto login = auth->LoginWithPIN(pin);
    ASSERT_TRUE(login.has_value()) << role;
    EXPECT_EQ(login->user.role, role);
  }
  auto all = auth->GetAllUsers();
  ASSERT_TRUE(all.has_value());
  ASSERT_EQ(all->size(), 3u);
  // GetAllUsers lists them in this order, with the names the seeding gives.
  EXPECT_EQ((*all)[0].name, "Admin");
  EXPECT_EQ((*all)[1].name, "Garson");
  EXPECT_EQ((*all)[2].name, "Mutfak");
  // Stored PINs are bcrypt hashes at cost 10, never the digits.
  for (const auto& u : *all) EXPECT_TRUE(u.pin.starts_with("$2a$10$")) << u.name;

  // A second call finds users and adds none.
  ASSERT_TRUE(auth->EnsureDefaultAdmin().has_value());
  EXPECT_EQ(rowCount("users"), 3);

  // Every user deleted: the table is not empty, so nobody is seeded again.
  for (const auto& u : *all) ASSERT_TRUE(auth->DeleteUser(u.id).has_value());
  // Deactivated rows still fill the table, so seeding does not run again and the old admin PIN
  // stays unusable.
  ASSERT_TRUE(auth->EnsureDefaultAdmin().has_value());
  EXPECT_EQ(rowCount("users"), 3);
  EXPECT_FALSE(auth->LoginWithPIN("1357").has_value());
}

TEST(DefaultUserPins, EnvironmentOverridesOnlyValidFourDigitValues) {
  DefaultUserPins builtIn;
  EXPECT_EQ(builtIn.admin.size(), 4u);
  EXPECT_NE(builtIn.admin, builtIn.waiter);
  EXPECT_NE(builtIn.admin, builtIn.kitchen);
  EXPECT_NE(builtIn.waiter, builtIn.kitchen);

  // The last argument overwrites any value the environment already had.
  setenv("BRIVEX_ADMIN_PIN", "808080", 1);
  setenv("BRIVEX_WAITER_PIN", "12a4", 1);
  setenv("BRIVEX_KITCHEN_PIN", "", 1);
  // A six-digit admin PIN is taken. The waiter value with a letter and the empty kitchen value are
  // ignored, and those roles keep the built-in PINs.
  DefaultUserPins p = DefaultUserPins::fromEnvironment();
  // Removed straight after reading, so no other test sees them.
  unsetenv("BRIVEX_ADMIN_PIN");
  unsetenv("BRIVEX_WAITER_PIN");
  unsetenv("BRIVEX_KITCHEN_PIN");
  EXPECT_EQ(p.admin, "808080");
  EXPECT_EQ(p.waiter, builtIn.waiter);
  EXPECT_EQ(p.kitchen, builtIn.kitchen);
}

// Three threads race to create users with one PIN. The duplicate check and the insert must act as
// one step, or two rows could get through.
TEST_F(AuthServiceTest, SimultaneousCreationsWithOnePinLetOnlyOneThrough) {
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) {
    // Each thread uses a different name, so only the PIN clashes.
    threads.emplace_back([&, i] {
      if (auth->CreateUser("Kişi " + std::to_string(i), "7777", "waiter").has_value()) ++ok;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 1);
  EXPECT_EQ(rowCount("users"), 1);
}

// A dozen staff: a right PIN and a wrong one cost one bcrypt comparison each,
// also after a restart (the index is kept, keyed with the installation
// secret); under another secret the stored index is useless and the slow
// walk finds the user, who is then indexed again.
TEST_F(AuthServiceTest, LoginCostsOneComparisonAtAnyStaffSize) {
  std::vector<std::string> pins;
  for (int i = 0; i < 12; ++i) {
    // Twelve distinct four-digit PINs from 1000 to 1407, 37 apart.
    pins.push_back(fmt::format("{:04d}", 1000 + i * 37));
    create(fmt::format("Personel {:02d}", i), pins.back());
  }
  for (const auto& pin : {pins[0], pins[7], pins[11]}) {
    ASSERT_TRUE(auth->LoginWithPIN(pin).has_value()) << pin;
    // lastLoginCompares counts bcrypt comparisons in the last login. Any position in the staff
    // list costs one, so the lookup does not walk the users.
    EXPECT_EQ(auth->lastLoginCompares(), 1) << pin;
  }
  // A PIN nobody has also costs a single comparison.
  EXPECT_FALSE(auth->LoginWithPIN("9999").has_value());
  EXPECT_EQ(auth->lastLoginCompares(), 1);

  // The lookup index is stored in settings under pin_lookup. No quoted plain PIN may appear in it.
  std::string stored = *settings->Get("pin_lookup");
  for (const auto& pin : pins) EXPECT_EQ(stored.find("\"" + pin + "\""), std::string::npos) << pin;

  // A fresh service on the same database and secret uses the stored index at once.
  AuthService restarted(users, jwtConfig());
  restarted.attach(db, settings, audit);
  auto again = restarted.LoginWithPIN(pins[5]);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->user.name, "Personel 05");
  EXPECT_EQ(restarted.lastLoginCompares(), 1);

  config::JWTConfig other = jwtConfig();
  other.secret = "another-installation-secret-000000000000";
  // Same database, different secret: the stored keys no longer match any PIN.
  AuthService rekeyed(users, other);
  rekeyed.attach(db, settings, audit);
  auto walked = rekeyed.LoginWithPIN(pins[11]);
  ASSERT_TRUE(walked.has_value());
  EXPECT_EQ(walked->user.name, "Personel 11");
  // The user is found by comparing against several stored hashes, one by one.
  EXPECT_GT(rekeyed.lastLoginCompares(), 1);
  ASSERT_TRUE(rekeyed.LoginWithPIN(pins[11]).has_value());
  // That login wrote a key under the new secret, so the next login is back to one comparison.
  EXPECT_EQ(rekeyed.lastLoginCompares(), 1) << "indexed after its first login";
}

TEST_F(AuthServiceTest, PinChangesAndDeletionsTakeEffectAtOnce) {
  User a = create("Ali", "1111");
  User b = create("Berk", "2222");
  // After the PIN change the old PIN finds nobody, and the new one finds the same user.
  ASSERT_TRUE(auth->UpdateUser(a.id, "", "3333", "").has_value());
  EXPECT_FALSE(auth->LoginWithPIN("1111").has_value());
  EXPECT_EQ(auth->LoginWithPIN("3333")->user.id, a.id);
  // The old PIN is free for someone else now.
  ASSERT_TRUE(auth->UpdateUser(b.id, "", "1111", "").has_value());
  EXPECT_EQ(auth->LoginWithPIN("1111")->user.id, b.id);
  EXPECT_FALSE(auth->LoginWithPIN("2222").has_value());
  // The deleted user's PIN finds nobody.
  ASSERT_TRUE(auth->DeleteUser(b.id).has_value());
  EXPECT_FALSE(auth->LoginWithPIN("1111").has_value());
  // Even this miss, right after deletes and PIN changes, costs a single comparison.
  EXPECT_EQ(auth->lastLoginCompares(), 1);
  // A user created with that PIN now gets it.
  User c = create("Cem", "1111");
  EXPECT_EQ(auth->LoginWithPIN("1111")->user.id, c.id);
}

TEST_F(AuthServiceTest, WrongPinsAreThrottledPerClient) {
  // The throttle's time sits behind a shared pointer. The lambda reads it on every call, so the
  // test moves time by writing *t.
  auto t = std::make_shared<LoginThrottle::Clock::time_point>(std::chrono::hours(10));
  LoginThrottle::Options o;
  o.now = [t] { return *t; };
  auth->setThrottle(o);
  create("Ali", "4242");
  const LoginContext phone{"waiter", "10.0.0.5:41000"};
  // Five wrong PINs from one address are each answered as an ordinary wrong PIN.
  for (int i = 0; i < 5; ++i) {
    auto r = auth->LoginWithPIN("0000", phone);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "geçersiz PIN") << i;
  }
  // The sixth try is refused before its PIN is checked, even though this one is right, with a
  // 30-second wait and kTooManyRequests.
  auto sixth = auth->LoginWithPIN("4242", phone);
  ASSERT_FALSE(sixth.has_value());
  EXPECT_EQ(sixth.error().message(), "Çok fazla hatalı deneme, 30 sn bekleyin");
  EXPECT_EQ(sixth.error().kind(), ErrorKind::kTooManyRequests);
  // Another terminal is not held up.
  EXPECT_TRUE(auth->LoginWithPIN("4242", LoginContext{"desktop", ""}).has_value());
  *t += std::chrono::seconds(30);
  // After 30 seconds the wait is over.
  EXPECT_TRUE(auth->LoginWithPIN("4242", phone).has_value()) << "a right PIN after the wait";
  // After the successful login, one wrong PIN is answered as a plain wrong PIN, not held.
  EXPECT_TRUE(auth->LoginWithPIN("0000", phone).error().message() == "geçersiz PIN") << "the success reset the count";
}

TEST_F(AuthServiceTest, StaffChangesAndLoginsAreAuditedWithoutPins) {
  // The actor recorded as the author of the create, update and delete rows.
  AuditActor boss{"boss-id", "Patron", "admin", "desktop", ""};
  auto u = auth->CreateUser("Ali", "5151", "waiter", boss);
  ASSERT_TRUE(u.has_value());
  ASSERT_TRUE(auth->UpdateUser(u->id, "Ali Can", "6161", "cashier", boss).has_value());
  ASSERT_TRUE(auth->LoginWithPIN("6161", LoginContext{"waiter", "10.0.0.8:5000"}).has_value());
  ASSERT_FALSE(auth->LoginWithPIN("7171", LoginContext{"waiter", "10.0.0.9:5000"}).has_value());
  ASSERT_TRUE(auth->DeleteUser(u->id, boss).has_value());

  // Rows come back newest first, hence the reversed walk to get the order the actions happened in.
  auto rows = audit->List({.kind = "user"});
  ASSERT_TRUE(rows.has_value());
  std::vector<std::string> actions;
  for (auto it = rows->rbegin(); it != rows->rend(); ++it) actions.push_back(it->action);
  EXPECT_EQ(actions, (std::vector<std::string>{"user.created", "user.updated", "user.login", "user.login_refused",
                                               "user.deleted"}));
  // Newest first: index 0 is the delete, 1 the refused login, 2 the login, 3 the update, 4 the
  // create.
  const AuditRow& update = (*rows)[3];
  EXPECT_EQ(update.userName, "Patron");
  EXPECT_EQ(update.details["before"]["role"], "waiter");
  EXPECT_EQ(update.details["after"]["role"], "cashier");
  EXPECT_EQ(update.details["after"]["name"], "Ali Can");
  // The update row says the PIN changed without holding either PIN.
  EXPECT_EQ(update.details["pin_changed"], true);
  // The refused login keeps the address it came from.
  EXPECT_EQ((*rows)[1].address, "10.0.0.9:5000");
  // A PIN written out shows as its own run of digits; the random ids beside it
  // may hold the same four digits inside a longer run, which is no leak.
  const std::string all = allPayloads();
  // Splits every payload into maximal runs of digits. A PIN counts only as a whole run, so a 5151
  // inside a longer id is not a match.
  std::vector<std::string> digitRuns;
  for (std::size_t i = 0; i < all.size();) {
    std::size_t j = i;
    while (j < all.size() && std::isdigit(static_cast<unsigned char>(all[j]))) ++j;
    if (j > i) digitRuns.push_back(all.substr(i, j - i));
    // Moves past the digit run, or one character if none began here.
    i = std::max(j, i + 1);
  }
  for (const char* pin : {"5151", "6161", "7171"}) {
    EXPECT_EQ(std::ranges::count(digitRuns, std::string(pin)), 0) << pin << "\n" << all;
  }
}

// Every channel a PIN can be tried through, from one phone and from the
// desk. What counts is the wrong PINs: a right one (the tester's own)
// mixed in anywhere does not reset them.
TEST_F(AuthServiceTest, PinTriesAreThrottledPerAddressAndDeskWhateverIsInterleaved) {
  // The admin's PIN stands in for a guess that would succeed. The tests require it to be refused
  // once the count is full.
  User admin = create("Yönetici", "1357", "admin");
  create("Ali", "4242", "waiter");
  const LoginContext phone{"waiter", "10.0.0.5"};
  const LoginContext otherPhone{"waiter", "10.0.0.6"};
  // The desk has no address, so its count is kept under its terminal.
  const LoginContext desk{"desktop", ""};
  // L: login, A: manager approval (VerifyPIN); outcome ok / 401 / 429.
  auto attempt = [&](char how, const LoginContext& ctx, const std::string& pin) -> std::string {
    // Login's result is narrowed to Result<User> so both channels are graded alike: ok, 429 for
    // kTooManyRequests, 401 for any other error.
    Result<User> r = how == 'L' ? [&]() -> Result<User> {
      auto l = auth->LoginWithPIN(pin, ctx);
      if (!l) return std::unexpected(l.error());
      return l->user;
    }()
                                : auth->VerifyPIN(pin, ctx);
    if (r) return "ok";
    return r.error().kind() == ErrorKind::kTooManyRequests ? "429" : "401";
  };
  struct Try {
    char how;
    const LoginContext* ctx;
    const char* pin;
  };
  struct Case {
    const char* what;
    std::vector<Try> tries;
    std::string expect;
  };
  // Case one: four wrong logins and one wrong approval make five, and the own PIN between them
  // resets nothing. The sixth try is refused even with the right admin PIN, while another phone
  // passes.
  const std::vector<Case> cases = {
      {"phone: four wrong logins, own PIN, a wrong approval, then the admin PIN",
       {{'L', &phone, "0001"}, {'L', &phone, "0002"}, {'L', &phone, "0003"}, {'L', &phone, "0004"},
        {'L', &phone, "4242"}, {'A', &phone, "0005"}, {'L', &phone, "1357"}, {'L', &otherPhone, "1357"}},
       "401 401 401 401 ok 401 429 ok"},
      {"phone: approvals alone, own PIN between each",
       {{'A', &phone, "0001"}, {'L', &phone, "4242"}, {'A', &phone, "0002"}, {'L', &phone, "4242"},
        {'A', &phone, "0003"}, {'L', &phone, "4242"}, {'A', &phone, "0004"}, {'L', &phone, "4242"},
        {'A', &phone, "0005"}, {'A', &phone, "1357"}},
       "401 ok 401 ok 401 ok 401 ok 401 429"},
      {"desk: logins and approvals share the desk's count; phones are apart",
       {{'L', &desk, "0001"}, {'A', &desk, "0002"}, {'L', &desk, "4242"}, {'L', &desk, "0003"},
        {'A', &desk, "0004"}, {'L', &desk, "4242"}, {'A', &desk, "0005"}, {'L', &desk, "1357"},
        {'L', &phone, "1357"}},
       "401 401 ok 401 401 ok 401 429 ok"},
  };
  // Each case gets a fresh throttle and clock, so no count carries over from the case before.
  for (const auto& c : cases) {
    auto t = std::make_shared<LoginThrottle::Clock::time_point>(std::chrono::hours(10));
    LoginThrottle::Options o;
    o.now = [t] { return *t; };
    auth->setThrottle(o);
    std::string got;
    // One second passes between tries: too little for the 30 s wait, so only the count decides.
    for (const auto& tr : c.tries) {
      if (!got.empty()) got += ' ';
      got += attempt(tr.how, *tr.ctx, tr.pin);
      *t += std::chrono::seconds(1);
    }
    EXPECT_EQ(got, c.expect) << c.what;
  }
  (void)admin;
}

TEST_F(AuthServiceTest, ThrottledTriesAreAuditedAndAFloodAlertsTheDeskOncePerWave) {
  // All tries up to the first advance happen at the same instant, well inside any five-minute
  // window.
  auto t = std::make_shared<LoginThrottle::Clock::time_point>(std::chrono::hours(10));
  LoginThrottle::Options o;
  o.now = [t] { return *t; };
  auth->setThrottle(o);
  std::vector<std::pair<std::string, std::string>> alerts;
  // Collects each alert sent to the desk as a code and its text.
  auth->setAlertSink([&](std::string_view code, std::string_view text) { alerts.emplace_back(code, text); });
  create("Ali", "4242");
  const LoginContext phone{"waiter", "10.0.0.5"};
  for (int i = 0; i < 5; ++i) ASSERT_FALSE(auth->LoginWithPIN("0000", phone).has_value());
  // The sixth try is refused and writes a throttled row.
  auto held = auth->LoginWithPIN("4242", phone);
  ASSERT_FALSE(held.has_value());
  EXPECT_EQ(held.error().message(), "Çok fazla hatalı deneme, 30 sn bekleyin");
  auto rows = audit->List({.kind = "user"});
  ASSERT_TRUE(rows.has_value());
  ASSERT_FALSE(rows->empty());
  // That row is the newest and carries the device's address and terminal.
  EXPECT_EQ(rows->front().action, "user.login_throttled");
  EXPECT_EQ(rows->front().address, "10.0.0.5");
  EXPECT_EQ(rows->front().terminal, "waiter");
  // Hammering the lock adds no row per try: one per wait.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(auth->LoginWithPIN("4242", phone).has_value());
  // Three more held tries while the wait lasts add no further throttled rows.
  rows = audit->List({.kind = "user"});
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(std::ranges::count_if(*rows, [](const AuditRow& r) { return r.action == "user.login_throttled"; }), 1);
  // Five wrong PINs from one address raise no alert.
  EXPECT_TRUE(alerts.empty()) << "one guesser is no flood";

  // 31 wrong PINs within five minutes, from many addresses.
  for (int i = 0; i < 26; ++i) {
    // 26 more wrong PINs from separate addresses, none held individually, bring the total to 31,
    // which raises exactly one alert.
    ASSERT_FALSE(auth->LoginWithPIN("0000", LoginContext{"waiter", "10.3.0." + std::to_string(i)}).has_value());
  }
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].first, "pin_flood");
  EXPECT_EQ(alerts[0].second, "Çok sayıda hatalı PIN denemesi");
  // Every address is held to one try per 2 s, a right PIN too.
  const LoginContext busy{"waiter", "10.3.0.7"};
  // While the flood lasts, each address may try once per 2 s. This address's earlier wrong try at
  // the same instant holds back a right PIN.
  auto spaced = auth->LoginWithPIN("4242", busy);
  ASSERT_FALSE(spaced.has_value());
  EXPECT_EQ(spaced.error().message(), "Çok fazla hatalı deneme, 2 sn bekleyin");
  // retryAfter gives the seconds left for that context.
  EXPECT_EQ(auth->retryAfter(busy), 2);
  *t += std::chrono::seconds(2);
  EXPECT_TRUE(auth->LoginWithPIN("4242", busy).has_value());
  // Ten more wrong PINs in the same wave raise no second alert.
  for (int i = 0; i < 10; ++i) (void)auth->LoginWithPIN("0000", LoginContext{"waiter", "10.4.0." + std::to_string(i)});
  EXPECT_EQ(alerts.size(), 1u) << "once per wave, not per try";
  *t += std::chrono::seconds(301);
  // 301 seconds later the earlier wrong PINs are out of the window, and 31 new ones start a second
  // wave.
  for (int i = 0; i < 31; ++i) (void)auth->LoginWithPIN("0000", LoginContext{"waiter", "10.5.0." + std::to_string(i)});
  EXPECT_EQ(alerts.size(), 2u) << "a new wave";
}

// Refused logins are in the trail with the device's address and never the
// PIN, and a flood of tries from one address stays a handful of rows: one
// per counted wrong PIN before the wait, then one per wait.
TEST_F(AuthServiceTest, RefusedLoginsAreAuditedBoundedPerAddress) {
  auto t = std::make_shared<LoginThrottle::Clock::time_point>(std::chrono::hours(10));
  LoginThrottle::Options o;
  o.now = [t] { return *t; };
  auth->setThrottle(o);
  create("Ali", "4242");
  const LoginContext phone{"waiter", "10.0.0.5"};
  // 200 wrong five-digit PINs from one address, all at one instant.
  for (int i = 0; i < 200; ++i) (void)auth->LoginWithPIN("0" + std::to_string(1000 + i), phone);
  auto rows = audit->List({.kind = "user"});
  ASSERT_TRUE(rows.has_value());
  auto count = [&](std::string_view action) {
    return std::ranges::count_if(*rows, [&](const AuditRow& r) { return r.action == action; });
  };
  // Only the five tries counted before the wait are logged as refused. The other 195 add one
  // throttled row between them.
  EXPECT_EQ(count("user.login_refused"), 5);
  EXPECT_EQ(count("user.login_throttled"), 1);
  for (const auto& r : *rows) {
    if (r.action != "user.login_refused") continue;
    EXPECT_EQ(r.address, "10.0.0.5");
    EXPECT_EQ(r.terminal, "waiter");
    // The refused rows have a readable label in the audit view.
    EXPECT_EQ(auditActionLabel(r.action), "Hatalı giriş denemesi");
  }
  // The first PIN tried appears nowhere in any payload or aggregate id.
  EXPECT_EQ(allPayloads().find("01000"), std::string::npos) << "a tried PIN never reaches the trail";
}

// Refresh tokens rotate; the retired one coming back means a copy exists,
// and the whole login ends for whoever holds which copy.
TEST_F(AuthServiceTest, RefreshRotatesAndAReusedTokenRevokesTheWholeLogin) {
  User u = create("Ali", "1212");
  std::vector<SessionEnd> ended;
  // The listener is told of every session the service ends.
  auth->addSessionListener([&](const SessionEnd& e) { ended.push_back(e); });
  auto login = auth->LoginWithPIN("1212");
  // A separate login is a separate family. Ending one must leave the other alone.
  auto other = auth->LoginWithPIN("1212");  // the same user on a second phone
  ASSERT_TRUE(login && other);
  const std::string r1 = login->tokens.refreshToken;
  // Each refresh returns a new refresh token and keeps the family, so the chain r1 → second →
  // third is one login.
  auto second = auth->Refresh(r1);
  ASSERT_TRUE(second.has_value()) << second.error().message();
  EXPECT_NE(second->tokens.refreshToken, r1);
  EXPECT_EQ(second->tokens.family, login->tokens.family) << "the same login goes on";
  auto third = auth->Refresh(second->tokens.refreshToken);
  ASSERT_TRUE(third.has_value()) << third.error().message();
  EXPECT_TRUE(auth->Authenticate(third->tokens.accessToken).has_value());
  EXPECT_TRUE(ended.empty());

  // The thief replays the first token.
  auto replay = auth->Refresh(r1);
  ASSERT_FALSE(replay.has_value());
  EXPECT_EQ(replay.error().message(), "token geçersiz: oturum kapatıldı");
  EXPECT_EQ(replay.error().kind(), ErrorKind::kUnauthenticated);
  // One notice, naming the user, the family and the reuse reason.
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].userId, u.id);
  EXPECT_EQ(ended[0].family, login->tokens.family);
  EXPECT_EQ(ended[0].reason, kTokenReuseReason);
  // Owner and thief alike: every token of that login is refused now.
  for (const std::string& access : {login->tokens.accessToken, second->tokens.accessToken, third->tokens.accessToken}) {
    auto a = auth->Authenticate(access);
    ASSERT_FALSE(a.has_value());
    EXPECT_EQ(a.error().message(), "token geçersiz: oturum kapatıldı");
    // The in-memory check succeeds as a call but returns an empty optional, meaning the token is
    // no longer good, without going to the database.
    auto quick = auth->AuthenticateInMemory(access);
    ASSERT_TRUE(quick.has_value());
    EXPECT_FALSE(quick->has_value());
  }
  // The newest refresh token of the family is refused too.
  EXPECT_FALSE(auth->Refresh(third->tokens.refreshToken).has_value());
  // The user's other login is not touched.
  EXPECT_TRUE(auth->Authenticate(other->tokens.accessToken).has_value());
  // The other family still authenticates and refreshes.
  EXPECT_TRUE(auth->Refresh(other->tokens.refreshToken).has_value());

  // The database keeps it: a restarted service refuses the same way.
  auto restarted = std::make_unique<AuthService>(users, jwtConfig(), clock);
  restarted->attach(db, settings, audit);
  // The revocation is stored, so a new service on the same database refuses the family.
  EXPECT_FALSE(restarted->Authenticate(third->tokens.accessToken).has_value());
  EXPECT_FALSE(restarted->Refresh(second->tokens.refreshToken).has_value());
}

// Whatever ends a user's right ends their open sessions at once; a name
// change does not. Logging out ends that one login only.
TEST_F(AuthServiceTest, SessionsEndWithTheirUserOrLogin) {
  std::vector<SessionEnd> ended;
  // The id returned here is what removeSessionListener takes later.
  int id = auth->addSessionListener([&](const SessionEnd& e) { ended.push_back(e); });
  struct Case {
    const char* what;
    std::function<void(const User&, const LoginResult&)> change;
    // With wholeUser, the notice's family is empty, meaning all the user's sessions. Otherwise it
    // names the one login's family.
    const char* reason;  // nullptr: nothing ends
    bool wholeUser;
  };
  const std::vector<Case> cases = {
      {"name", [&](const User& u, const LoginResult&) { ASSERT_TRUE(auth->UpdateUser(u.id, "Yeni", "", "").has_value()); },
       nullptr, false},
      {"same role again", [&](const User& u, const LoginResult&) { ASSERT_TRUE(auth->UpdateUser(u.id, "", "", "waiter").has_value()); },
       nullptr, false},
      {"pin", [&](const User& u, const LoginResult&) { ASSERT_TRUE(auth->UpdateUser(u.id, "", "8642", "").has_value()); },
       "Kullanıcı bilgileri değişti, yeniden giriş yapın", true},
      {"role", [&](const User& u, const LoginResult&) { ASSERT_TRUE(auth->UpdateUser(u.id, "", "", "cashier").has_value()); },
       "Kullanıcı bilgileri değişti, yeniden giriş yapın", true},
      {"deleted", [&](const User& u, const LoginResult&) { ASSERT_TRUE(auth->DeleteUser(u.id).has_value()); },
       "Kullanıcı silindi", true},
      {"logout", [&](const User&, const LoginResult& l) {
         ASSERT_TRUE(auth->Logout(l.tokens.accessToken, LoginContext{"waiter", "10.0.0.5"}).has_value());
       }, "Oturum kapatıldı", false},
  };
  // ended is cleared and a fresh user made per case, so each change is judged on its own notices.
  for (const auto& c : cases) {
    ended.clear();
    User u = create(std::string("Kişi ") + c.what, "9753", "waiter");
    auto login = auth->LoginWithPIN("9753");
    ASSERT_TRUE(login.has_value()) << c.what;
    c.change(u, *login);
    // A name change, or setting the role to the one already held, ends nothing.
    if (!c.reason) {
      EXPECT_TRUE(ended.empty()) << c.what;
    } else {
      ASSERT_EQ(ended.size(), 1u) << c.what;
      EXPECT_EQ(ended[0].userId, u.id) << c.what;
      EXPECT_EQ(ended[0].reason, c.reason) << c.what;
      // PIN, role and delete changes end every session of the user. Logout ends only the family of
      // the token given.
      EXPECT_EQ(ended[0].family, c.wholeUser ? std::string() : login->tokens.family) << c.what;
      // An ended session's tokens are refused, access and refresh alike.
      EXPECT_FALSE(auth->Authenticate(login->tokens.accessToken).has_value()) << c.what;
      EXPECT_FALSE(auth->Refresh(login->tokens.refreshToken).has_value()) << c.what;
    }
    (void)auth->DeleteUser(u.id);
  }
  // After removal, deleting a user sends the listener nothing.
  auth->removeSessionListener(id);
  ended.clear();
  User v = create("Son", "1470");
  ASSERT_TRUE(auth->DeleteUser(v.id).has_value());
  EXPECT_TRUE(ended.empty()) << "a removed listener hears nothing";

  auto rows = audit->List({.kind = "user"});
  ASSERT_TRUE(rows.has_value());
  bool loggedOut = false;
  // Logout writes an audit row with the address from its context.
  for (const auto& r : *rows) loggedOut = loggedOut || (r.action == "user.logout" && r.address == "10.0.0.5");
  EXPECT_TRUE(loggedOut);
}

TEST(Password, HashesVerifyAcrossBcryptVariants) {
  auto h = password::hash("1234");
  ASSERT_TRUE(h.has_value());
  // A bcrypt hash is 60 characters and starts with the 2a variant at cost 10.
  EXPECT_EQ(h->size(), 60u);
  EXPECT_TRUE(h->starts_with("$2a$10$"));
  EXPECT_TRUE(password::matches(*h, "1234"));
  EXPECT_FALSE(password::matches(*h, "1235"));
  // For short ASCII secrets the 2a, 2b and 2y variants compute the same hash.
  for (const char* prefix : {"$2b$", "$2y$"}) {
    // The variant tag is swapped and the rest kept, and the result must still verify.
    std::string other = prefix + h->substr(4);
    EXPECT_TRUE(password::matches(other, "1234")) << prefix;
  }
  // Refused: empty, a plain PIN, one character short, a non-bcrypt prefix, and a right prefix over
  // 53 characters outside the bcrypt alphabet.
  for (std::string bad : {std::string(), std::string("1234"), h->substr(0, 59),
                          "$1$" + h->substr(3), "$2a$10$" + std::string(53, '!')}) {
    EXPECT_FALSE(password::matches(bad, "1234")) << bad;
  }
  // A secret with an embedded NUL is refused rather than hashed.
  EXPECT_FALSE(password::hash(std::string("12\0" "34", 5)).has_value());
}

}  // namespace
}  // namespace brivex
