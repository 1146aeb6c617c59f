// The print journal on the desktop: listing jobs, printing one again, and
// the customer receipt's copy.
#include <fmt/format.h>

#include <map>

#include "app/app.hpp"
#include "app/bridge_dispatcher.hpp"
#include "core/log.hpp"
#include "printing/escpos_encoder.hpp"
#include "repository/order_repo.hpp"

namespace brivex {

namespace {

// Registers fn so that trailing arguments may be left out: the missing ones
// arrive as null, which every argument type reads as its zero value.
template <class F>
void addWithOptionalTail(BridgeDispatcher& d, const std::string& name, size_t required, F fn) {
  constexpr size_t arity = std::tuple_size_v<typename bridge_detail::Signature<F>::Args>;
  auto typed = std::make_shared<BridgeDispatcher>();
  typed->add(name, std::move(fn));
  d.addRaw(name, [typed, name, required, arity = arity](const nlohmann::json& args) -> Result<BridgeJSON> {
    if (args.size() < required || args.size() > arity) {
      return fail(fmt::format("geçersiz argüman sayısı: {} {}–{} argüman bekler, {} verildi", name, required,
                              arity, args.size()));
    }
    nlohmann::json padded = args;
    while (padded.size() < arity) padded.push_back(nullptr);
    return typed->callJSON(name, padded);
  });
}

std::vector<std::string> markedAsCopy(const std::vector<std::string>& lines) {
  const std::string mark = ReceiptService::center("*** FİŞ KOPYASI ***");
  std::vector<std::string> out;
  out.reserve(lines.size() + 3);
  out.push_back(mark);
  out.insert(out.end(), lines.begin(), lines.end());
  out.push_back(mark);
  return out;
}

}  // namespace

// Names are a courtesy: a failed read leaves them empty.
static void fillUserNames(UserRepository& users, std::vector<PrintJobRecord>& jobs) {
  std::map<std::string, std::string> names;
  if (auto all = users.GetAll()) {
    for (const auto& u : *all) names[u.id] = u.name;
  }
  for (auto& j : jobs) {
    if (auto it = names.find(j.job.userId); it != names.end()) j.userName = it->second;
  }
}

Result<PrintJobRecord> App::journalledJob(int64_t id, const PrintJob& job) {
  // A job that printed but could not be journalled still answers with what it was.
  std::vector<PrintJobRecord> one;
  if (auto r = id != 0 ? printJournal->Get(id) : Result<PrintJobRecord>(PrintJobRecord{.job = job})) {
    one.push_back(std::move(*r));
  } else {
    return std::unexpected(r.error());
  }
  fillUserNames(*userRepo, one);
  return std::move(one.front());
}

Result<std::vector<PrintJobRecord>> App::ListPrintJobs(bool failedOnly, const std::string& since,
                                                       const std::string& orderId) {
  PrintJobFilter f;
  f.failedOnly = failedOnly;
  f.orderId = orderId;
  if (!since.empty()) {
    auto t = Timestamp::parse(since);
    if (!t) return invalid(fmt::format("geçersiz tarih: {}", since));
    f.since = t->toStored();
  }
  auto jobs = printJournal->List(f);
  if (!jobs) return wrapErr(jobs.error(), "yazdırma kayıtları okunamadı");
  fillUserNames(*userRepo, *jobs);
  return jobs;
}

Result<int64_t> App::CountFailedPrintJobs() { return printJournal->CountUnresolvedFailures(startedAt_.toStored()); }

Result<PrintJobRecord> App::ReprintJob(int64_t jobId, const std::string& station, const std::string& userId) {
  auto original = printJournal->Get(jobId);
  if (!original) return std::unexpected(original.error());
  if (!original->readable) {
    return fail(fmt::format("yazdırma kaydı #{} yeniden yazdırılamaz: {}", jobId, original->problem));
  }
  PrintJob job = original->job;
  job.reprintOf = job.reprintOf != 0 ? job.reprintOf : original->id;
  if (!station.empty() && station != job.station) {
    // Another printer may speak another character mode: the same lines in its
    // mode. Its own station gets the very bytes it was sent the first time.
    const std::string mode = printer->StationCharMode(station, receipt->GetCharMode());
    if (mode != job.charMode) {
      job.charMode = mode;
      job.rawBytes = job.raster() ? std::vector<uint8_t>{} : encodeESCPOS(job.lines, mode, job.codePage);
    }
    job.station = station;
  }
  job.userId = userId;
  job.terminalId = "desktop";
  job.attempts = 0;
  int64_t id = 0;
  bool skipped = false;
  auto st = deliverJob(job, &id, &skipped);
  if (skipped) return refused(fmt::format("yazıcı noktası devre dışı: {}", job.station));
  logf("[PRINT] Yeniden yazdırma #{} -> {}: {}", jobId, job.station, st ? "OK" : st.error().message());
  if (!st) return std::unexpected(st.error());
  return journalledJob(id, job);
}

Result<PrintJobRecord> App::ReprintReceipt(const std::string& orderId, const std::string& userId) {
  auto doc = GenerateReceipt(orderId);
  if (!doc) return std::unexpected(doc.error());
  ReceiptData copy;
  copy.lines = markedAsCopy(doc->lines);
  copy.rawBytes = receipt->toESCPOS(copy.lines);
  PrintJob job = receiptJob(orderId, PrintOrigin{userId, "desktop"});
  job.copy = true;
  int64_t id = 0;
  bool skipped = false;
  auto st = printDocument("receipt", copy, job, &id, &skipped);
  if (skipped) return refused("yazıcı noktası devre dışı: receipt");
  if (!st) return std::unexpected(st.error());
  return journalledJob(id, job);
}

void App::registerPrintingBridge(BridgeDispatcher& d) {
  addWithOptionalTail(d, "ListPrintJobs", 0, [this](bool failedOnly, std::string since, std::string orderId) {
    return ListPrintJobs(failedOnly, since, orderId);
  });
  d.add("CountFailedPrintJobs", [this] { return CountFailedPrintJobs(); });
  addWithOptionalTail(d, "ReprintJob", 1, [this](int64_t id, std::string station, std::string userId) {
    return ReprintJob(id, station, userId);
  });
  addWithOptionalTail(d, "ReprintReceipt", 1, [this](std::string orderId, std::string userId) {
    return ReprintReceipt(orderId, userId);
  });
}

}  // namespace brivex
