#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/timestamp.hpp"
#include "db/database.hpp"

namespace brivex {

// One row of `event_logs`: the journal that records who did what (audit
// trail) and every print job. `payload` is JSON text chosen by the writer.
struct EventLogEntry {
  int64_t id = 0;
  std::string aggregateType;  // "order", "menu", "user", "settings", "payment", "print" …
  std::string aggregateId;
  std::string eventType;
  std::string payload;
  std::string userId;
  std::string terminalId;  // "desktop" or "waiter"
  Timestamp createdAt;
};

struct EventLogFilter {
  std::string aggregateType;  // empty: any
  std::vector<std::string> aggregateTypes;  // empty: any; else one of these
  std::string aggregateId;    // empty: any
  std::string eventType;      // empty: any; a trailing '*' matches a prefix ("print.*")
  std::string userId;         // empty: any
  std::string since;          // stored-form lower bound (inclusive), empty: none
  std::string until;          // stored-form upper bound (exclusive), empty: none
  int64_t limit = 500;        // newest first
};

// Reads and writes `event_logs`. Stateless; thread-safe. Writes made inside
// a Database::Transaction are part of it, so a journal row commits or rolls
// back with the change it describes.
class EventLogRepository {
 public:
  explicit EventLogRepository(DB db, std::shared_ptr<const Clock> clock = systemClock())
      : db_(std::move(db)), clock_(std::move(clock)) {}

  // Stores the entry (id and, when unset, created_at are filled in) and
  // returns its id.
  [[nodiscard]] Result<int64_t> Append(EventLogEntry& entry);
  [[nodiscard]] Result<EventLogEntry> Get(int64_t id);
  [[nodiscard]] Result<std::vector<EventLogEntry>> List(const EventLogFilter& filter);
  // Deletes rows of aggregateType created before `before` (stored form), in
  // one statement; returns how many went.
  [[nodiscard]] Result<int64_t> PruneBefore(const std::string& aggregateType, const std::string& before);

 private:
  DB db_;
  // Stamps created_at / updated_at.
  std::shared_ptr<const Clock> clock_;
};

}  // namespace brivex
