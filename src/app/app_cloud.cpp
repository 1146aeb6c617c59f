// Cloud announcements and configuration operations of the bridge.
#include "app/app.hpp"
#include "core/json_body.hpp"

namespace brivex {

// load() takes the current service, so a concurrent SetFirebaseConfig swapping it out cannot pull
// it away mid-call.
Result<std::vector<Announcement>> App::GetAnnouncements() { return firebase.load()->GetAnnouncements(); }

// A missing, empty, unparsable or non-array setting yields an empty list.
std::vector<std::string> App::GetReadAnnouncementIDs() {
  std::vector<std::string> ids;
  auto stored = settingRepo->Get("read_announcements");
  if (!stored || stored->empty()) return ids;
  // Parsing without exceptions returns a discarded value on bad text, which fails the array check
  // below.
  auto parsed = nlohmann::json::parse(*stored, nullptr, false);
  if (!parsed.is_array()) return ids;
  for (const auto& v : parsed) {
    // One non-string element discards the whole list, not just that element.
    if (!v.is_string()) return {};
    ids.push_back(v.get<std::string>());
  }
  return ids;
}

Status App::MarkAnnouncementRead(const std::string& id) {
  // Two marks at once must both survive the read-extend-write.
  std::lock_guard lock(readMarksMu_);
  std::vector<std::string> ids = GetReadAnnouncementIDs();
  // An id already present causes no write.
  for (const auto& existing : ids) {
    if (existing == id) return {};
  }
  ids.push_back(id);
  // Because an unreadable stored list reads as empty, this write replaces it with just the new id.
  return settingRepo->Set("read_announcements", encodeJSON(nlohmann::json(ids)), "announcements");
}

std::map<std::string, std::string> App::GetFirebaseConfig() {
  auto project = settingRepo->Get("firebase_project_id");
  auto key = settingRepo->Get("firebase_api_key");
  // A missing setting becomes an empty string rather than an error.
  return {{"project_id", project ? *project : std::string()}, {"api_key", key ? *key : std::string()}};
}

Status App::SetFirebaseConfig(const std::string& projectId, const std::string& apiKey) {
  (void)settingRepo->Set("firebase_project_id", projectId, "firebase");
  (void)settingRepo->Set("firebase_api_key", apiKey, "firebase");
  // Both write results are discarded, so the new service is installed and success is returned
  // whatever the writes did. Each call creates a fresh device id.
  firebase.store(std::make_shared<FirebaseService>(projectId, apiKey, FirebaseService::generateDeviceID()));
  return {};
}

}  // namespace brivex
