// Interim entry point: opens (creating or upgrading) the database at the
// configured path and stays up until interrupted, so the storage layer can
// be run and inspected on its own.

#include <pthread.h>

#include <csignal>
#include <iterator>

#include "config/config.hpp"
#include "core/log.hpp"
#include "db/database.hpp"

int main() {
  using namespace brivex;
  // Block the stop signals before any thread exists, then wait for one.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  config::Config cfg = config::Load();
  logf("Veritabanı: {}", cfg.db.path);
  auto db = Database::New(cfg.db.path);
  if (!db) {
    logf("Veritabanı başlatılamadı: {}", db.error().message());
    return 1;
  }
  logf("Veritabanı hazır ({} tablo)", std::size(schema::kTables));

  int sig = 0;
  sigwait(&stop, &sig);
  logf("Kapatılıyor");
  return 0;
}
