/*
 * Lists the queues of the CUPS server and submits byte buffers to a queue as single raw jobs
 * through libcups on its default connection; CupsSpooler forwards its two methods to these
 * functions.
 */
#include "platform/cups_spooler.hpp"

#include <cups/cups.h>

#include <fmt/format.h>

namespace brivex {
namespace {

// Prefers the last error text libcups kept and falls back to the generic name of the IPP status
// when that text is missing or empty.
std::string lastCupsError() {
  const char* text = cupsLastErrorString();
  if (text && *text) return text;
  return ippErrorString(cupsLastError());
}

}  // namespace

Result<std::vector<std::string>> ListWindowsPrinters() {
  cups_dest_t* dests = nullptr;
  // cupsGetDests2 returns 0 both for no queues and for a failure, so the last status decides.
  // Anything above OK_CONFLICTING other than NOT_FOUND is an error; otherwise the result is an
  // empty list.
  int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  if (count == 0 && cupsLastError() > IPP_STATUS_OK_CONFLICTING &&
      cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
    return wrapErr(Error(lastCupsError()), "yazıcı listesi alınamadı");
  }
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    // Instances are option presets of a queue, not printers of their own.
    if (dests[i].instance == nullptr) names.emplace_back(dests[i].name);
  }
  // The names were copied into strings above, so the array can be freed before returning.
  cupsFreeDests(count, dests);
  return names;
}

Status RawPrintToWindows(std::string_view printer, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return {};
  const std::string name(printer);
  const std::string title(kPrintJobTitle);

  // Only confirms the queue exists: the dest is freed at once and the job is addressed by name.
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
  if (dest == nullptr) {
    return fail(fmt::format("yazıcı açılamadı ({}): {}", name, lastCupsError()));
  }
  cupsFreeDests(1, dest);

  int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.c_str(), title.c_str(), 0, nullptr);
  if (job == 0) return fail(fmt::format("yazdırma başlatılamadı: {}", lastCupsError()));

  // Cancels the already created job before returning the error.
  auto abandon = [&](std::string message) {
    cupsCancelJob2(CUPS_HTTP_DEFAULT, name.c_str(), job, 0);
    return fail(std::move(message));
  };
  if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.c_str(), job, title.c_str(), CUPS_FORMAT_RAW, 1) !=
      HTTP_STATUS_CONTINUE) {
    return abandon(fmt::format("sayfa başlatılamadı: {}", lastCupsError()));
  }
  if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, reinterpret_cast<const char*>(bytes.data()),
                           bytes.size()) != HTTP_STATUS_CONTINUE) {
    // The text is taken before cupsFinishDocument, which would set the last error anew.
    std::string message = fmt::format("yazıcıya gönderilemedi: {}", lastCupsError());
    cupsFinishDocument(CUPS_HTTP_DEFAULT, name.c_str());
    return abandon(std::move(message));
  }
  // cupsFinishDocument returns an IPP status, and anything above OK_CONFLICTING counts as failure.
  if (cupsFinishDocument(CUPS_HTTP_DEFAULT, name.c_str()) > IPP_STATUS_OK_CONFLICTING) {
    return abandon(fmt::format("yazıcıya gönderilemedi: {}", lastCupsError()));
  }
  return {};
}

}  // namespace brivex
