#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/error.hpp"

namespace brivex {

// An announcement published in the cloud, as the interface receives it.
struct Announcement {
  std::string id;
  std::string title;
  std::string message;
  std::string type;
  std::string created_at;
  std::string expires_at;  // left out of the JSON form when empty
  bool active = true;
};

nlohmann::ordered_json toJSON(const Announcement& a);

// Presence reports and announcement reads against the cloud document store's
// REST API. Every request has its own client and a 10-second total time-out;
// failures are logged (never with the access key) and, for announcements,
// returned. Fields never change after construction, so one instance may be
// used from any number of threads.
class FirebaseService {
 public:
  // The clock dates last_seen and decides which announcements have expired.
  FirebaseService(std::string projectID, std::string apiKey, std::string deviceID,
                  std::shared_ptr<const Clock> clock = systemClock());

  const std::string& ProjectID() const { return projectID_; }
  const std::string& APIKey() const { return apiKey_; }
  const std::string& DeviceID() const { return deviceID_; }

  // True when both the project identifier and the access key are set.
  bool IsConfigured() const;
  // PATCHes the presence document; "online" also sets last_seen, any other
  // text is sent as "offline". Outcome only logged. A stopping program
  // passes a shorter `timeout`.
  void SetOnlineStatus(std::string_view status,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // One "online" PATCH; only a transport failure is logged.
  void UpdateLastSeen() const;
  // Active, unexpired announcements in the order received; an unconfigured
  // service answers an empty list.
  [[nodiscard]] Result<std::vector<Announcement>> GetAnnouncements() const;

  // 24 lowercase hex digits: the first 12 bytes of SHA-256 over
  // "windows-amd64-<host>" (or "windows-amd64" without a host name). The
  // platform text is kept as it was on the first installations so that a
  // computer keeps its identifier across versions.
  static std::string generateDeviceID();
  static std::string deviceIDForHost(const Result<std::string>& host);
  [[nodiscard]] static Result<std::string> getHostname();

  // Installation-time fallbacks used at start-up when the settings are empty:
  // BRIVEX_FIREBASE_PROJECT_ID / BRIVEX_FIREBASE_API_KEY, else empty (no cloud).
  static std::string installationProjectID();
  static std::string installationAPIKey();
  // The REST root ("https://firestore.googleapis.com/v1"); BRIVEX_FIRESTORE_URL
  // replaces it (tests point it at a loopback server).
  static std::string baseURL();

 private:
  std::string documentURL() const;
  // Drops every occurrence of the access key from a text about to be logged.
  std::string scrub(std::string text) const;

  std::string projectID_;
  std::string apiKey_;
  std::string deviceID_;
  std::shared_ptr<const Clock> clock_;
};

}  // namespace brivex
