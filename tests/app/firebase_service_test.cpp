#include "service/firebase_service.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "core/clock.hpp"
#include "core/timestamp.hpp"
#include "support/log_capture.hpp"
#include "support/stub_http_server.hpp"

namespace brivex {
namespace {

using testing::LogCapture;
using testing::StubHttpServer;

constexpr const char* kKey = "AIzaTESTKEY-0123456789abcdefghijklmnopq";
constexpr const char* kDocPath = "/v1/projects/proj-1/databases/(default)/documents/registrations/dev123";

class FirebaseTest : public ::testing::Test {
 protected:
  void pointAt(const StubHttpServer& server) { ::setenv("BRIVEX_FIRESTORE_URL", server.baseURL().c_str(), 1); }
  void TearDown() override { ::unsetenv("BRIVEX_FIRESTORE_URL"); }
  static void expectNoKey(const LogCapture& logs) {
    for (const auto& line : logs.lines()) EXPECT_EQ(line.find(kKey), std::string::npos) << line;
  }
  // 2025-01-15 12:30:12.5 UTC seen from +03:00.
  std::shared_ptr<FixedClock> clock =
      std::make_shared<FixedClock>(Timestamp::fromUnixWithOffset(1736944212, 500000000, 3 * 3600));
  FirebaseService service{"proj-1", kKey, "dev123", clock};
};

TEST_F(FirebaseTest, OnlineReportPatchesBothFieldsWithSortedCompactBody) {
  StubHttpServer server([](const auto&) { return StubHttpServer::Reply{200, "{}"}; });
  pointAt(server);
  LogCapture logs;
  service.SetOnlineStatus("online");

  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "PATCH");
  EXPECT_EQ(reqs[0].target, std::string(kDocPath) +
                                "?updateMask.fieldPaths=last_seen&updateMask.fieldPaths=status&key=" + kKey);
  EXPECT_EQ(reqs[0].headers["content-type"], "application/json");
  EXPECT_EQ(reqs[0].body,
            R"({"fields":{"last_seen":{"stringValue":"2025-01-15T15:30:12+03:00"},"status":{"stringValue":"online"}}})");
  EXPECT_TRUE(logs.contains("[FIREBASE] Status: online"));
  expectNoKey(logs);
}

TEST_F(FirebaseTest, AnyOtherStatusIsSentAsOfflineWithOneMask) {
  for (const char* status : {"offline", "busy", ""}) {
    StubHttpServer server([](const auto&) { return StubHttpServer::Reply{200, "{}"}; });
    pointAt(server);
    LogCapture logs;
    service.SetOnlineStatus(status);
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u) << status;
    EXPECT_EQ(reqs[0].target, std::string(kDocPath) + "?updateMask.fieldPaths=status&key=" + kKey) << status;
    EXPECT_EQ(reqs[0].body, R"({"fields":{"status":{"stringValue":"offline"}}})") << status;
    EXPECT_TRUE(logs.contains("[FIREBASE] Status: offline")) << status;
  }
}

TEST_F(FirebaseTest, PresenceHttpErrorIsNotNoticed) {
  StubHttpServer server([](const auto&) { return StubHttpServer::Reply{500, "boom"}; });
  pointAt(server);
  LogCapture logs;
  service.SetOnlineStatus("online");
  EXPECT_TRUE(logs.contains("[FIREBASE] Status: online"));
}

TEST_F(FirebaseTest, UpdateLastSeenSendsTheOnlinePatchAndLogsNothingOnSuccess) {
  StubHttpServer server([](const auto&) { return StubHttpServer::Reply{200, "{}"}; });
  pointAt(server);
  LogCapture logs;
  service.UpdateLastSeen();
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "PATCH");
  EXPECT_NE(reqs[0].target.find("updateMask.fieldPaths=last_seen&updateMask.fieldPaths=status"), std::string::npos);
  EXPECT_EQ(reqs[0].body,
            R"({"fields":{"last_seen":{"stringValue":"2025-01-15T15:30:12+03:00"},"status":{"stringValue":"online"}}})");
  EXPECT_TRUE(logs.lines().empty()) << logs.joined();
}

uint16_t closedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  socklen_t len = sizeof(addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);  // nothing listens there any more
  return ntohs(addr.sin_port);
}

TEST_F(FirebaseTest, TransportFailuresAreLoggedWithoutTheKey) {
  const std::string base = "http://127.0.0.1:" + std::to_string(closedPort()) + "/v1";
  ::setenv("BRIVEX_FIRESTORE_URL", base.c_str(), 1);
  LogCapture logs;
  service.SetOnlineStatus("online");
  service.UpdateLastSeen();
  auto list = service.GetAnnouncements();

  EXPECT_TRUE(logs.contains("[FIREBASE] status güncellenemedi: ")) << logs.joined();
  EXPECT_TRUE(logs.contains("[FIREBASE] last_seen güncellenemedi: ")) << logs.joined();
  EXPECT_TRUE(logs.contains("[FIREBASE] Duyuru isteği bağlantı hatası: ")) << logs.joined();
  ASSERT_FALSE(list.has_value());
  EXPECT_TRUE(list.error().message().starts_with("firebase bağlantı hatası: ")) << list.error().message();
  EXPECT_EQ(list.error().message().find(kKey), std::string::npos);
  expectNoKey(logs);
}

TEST_F(FirebaseTest, UnconfiguredServiceSendsNothing) {
  StubHttpServer server([](const auto&) { return StubHttpServer::Reply{200, "{}"}; });
  pointAt(server);
  for (auto [project, key] : {std::pair{"", kKey}, std::pair{"proj-1", ""}}) {
    FirebaseService unconfigured(project, key, "dev123");
    LogCapture logs;
    EXPECT_FALSE(unconfigured.IsConfigured());
    unconfigured.SetOnlineStatus("online");
    unconfigured.UpdateLastSeen();
    auto list = unconfigured.GetAnnouncements();
    ASSERT_TRUE(list.has_value());
    EXPECT_TRUE(list->empty());
    EXPECT_TRUE(logs.contains(
        "[FIREBASE] GetAnnouncements: Firebase yapılandırılmamış (project_id veya api_key boş)"));
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(FirebaseTest, AnnouncementErrorStatusBecomesErrorAndKeyStaysOutOfLog) {
  // The answer quotes the key, as some gateways do; it must not reach the log.
  StubHttpServer server([](const auto& req) {
    return StubHttpServer::Reply{403, std::string(R"({"error":"denied for )") + req.target + "\"}"};
  });
  pointAt(server);
  LogCapture logs;
  auto list = service.GetAnnouncements();
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(list.error().message(), "firebase duyuru hatası: 403");
  EXPECT_TRUE(logs.contains("[FIREBASE] Duyuru isteği hata: 403 body=")) << logs.joined();
  expectNoKey(logs);
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].target,
            std::string("/v1/projects/proj-1/databases/(default)/documents/announcements?key=") + kKey);
}

TEST_F(FirebaseTest, AnnouncementsDropInactiveAndExpiredOnly) {
  const std::string body = R"({"documents":[
    {"name":"projects/p/databases/(default)/documents/announcements/a1",
     "fields":{"title":{"stringValue":"Yeni sürüm"},"message":{"stringValue":"m"},"type":{"stringValue":"update"},
               "created_at":{"stringValue":"2025-01-10T09:00:00Z"}}},
    {"name":"projects/p/databases/(default)/documents/announcements/a2",
     "fields":{"title":{"stringValue":"kapalı"},"active":{"booleanValue":false}}},
    {"name":"projects/p/databases/(default)/documents/announcements/a3",
     "fields":{"title":{"stringValue":"eski"},"expires_at":{"stringValue":"2025-01-15T12:30:11Z"}}},
    {"name":"projects/p/databases/(default)/documents/announcements/a4",
     "fields":{"title":{"stringValue":"bozuk tarih"},"expires_at":{"stringValue":"yarın"},
               "active":{"stringValue":"false"}}},
    {"name":"projects/p/databases/(default)/documents/announcements/a5",
     "fields":{"title":{"stringValue":"gelecek"},"expires_at":{"stringValue":"2025-01-15T15:30:13+03:00"},
               "active":{"booleanValue":true},"type":{"integerValue":"3"}}},
    {"name":"plain","fields":{}}
  ],"nextPageToken":"x"})";
  StubHttpServer server([&](const auto&) { return StubHttpServer::Reply{200, body}; });
  pointAt(server);
  LogCapture logs;
  auto list = service.GetAnnouncements();
  ASSERT_TRUE(list.has_value()) << list.error().message();

  std::vector<std::string> ids;
  for (const auto& a : *list) ids.push_back(a.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a1", "a4", "a5", "plain"}));
  EXPECT_TRUE(logs.contains("[FIREBASE] Duyurular çekildi: 6 doküman"));
  EXPECT_TRUE(logs.contains("[FIREBASE] Duyuru atlandı (active=false): a2"));
  EXPECT_TRUE(logs.contains("[FIREBASE] Duyuru atlandı (süresi dolmuş): a3"));
  EXPECT_TRUE(logs.contains("[FIREBASE] Gösterilecek duyuru sayısı: 4"));

  EXPECT_EQ(toJSON((*list)[0]).dump(),
            R"({"id":"a1","title":"Yeni sürüm","message":"m","type":"update","created_at":"2025-01-10T09:00:00Z","active":true})");
  EXPECT_EQ(toJSON((*list)[2]).dump(),
            R"({"id":"a5","title":"gelecek","message":"","type":"","created_at":"","expires_at":"2025-01-15T15:30:13+03:00","active":true})");
  ASSERT_EQ(server.requests().size(), 1u);  // no further pages
}

TEST_F(FirebaseTest, UnreadableAnswerIsAParseError) {
  for (const char* body : {"not json", R"({"documents":"x"})", R"([1,2])"}) {
    StubHttpServer server([&](const auto&) { return StubHttpServer::Reply{200, body}; });
    pointAt(server);
    LogCapture logs;
    auto list = service.GetAnnouncements();
    ASSERT_FALSE(list.has_value()) << body;
    EXPECT_TRUE(list.error().message().starts_with("json parse hatası: ")) << list.error().message();
    EXPECT_TRUE(logs.contains("[FIREBASE] Duyuru JSON parse hatası: ")) << body;
  }
}

TEST_F(FirebaseTest, EmptyAnswerGivesNoAnnouncements) {
  StubHttpServer server([](const auto&) { return StubHttpServer::Reply{200, "{}"}; });
  pointAt(server);
  auto list = service.GetAnnouncements();
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(list->empty());
}

TEST_F(FirebaseTest, SilentServerIsCutOffByTheTimeOut) {
  StubHttpServer server([](const auto&) { return StubHttpServer::Reply{200, "{}", std::chrono::seconds(20)}; });
  pointAt(server);
  const auto start = std::chrono::steady_clock::now();
  auto list = service.GetAnnouncements();
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(list.has_value());
  EXPECT_TRUE(list.error().message().starts_with("firebase bağlantı hatası: ")) << list.error().message();
  EXPECT_LT(waited, std::chrono::seconds(15));
}

TEST(FirebaseDeviceID, DerivedFromPlatformAndHostName) {
  EXPECT_EQ(FirebaseService::deviceIDForHost(std::string("pos1")), "2c24b0d84382cf70cd5c2089");
  // Without a host name only the platform text is hashed.
  EXPECT_EQ(FirebaseService::deviceIDForHost(std::unexpected(Error("yok"))), "b5c168db719e3a66397ce14e");
  const std::string id = FirebaseService::generateDeviceID();
  EXPECT_EQ(id.size(), 24u);
  EXPECT_EQ(id, FirebaseService::generateDeviceID());
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
}

}  // namespace
}  // namespace brivex
