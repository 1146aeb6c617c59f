#pragma once

#include <cstdint>
#include <string>

namespace brivex::config {

struct DBConfig {
  std::string path;
};

struct JWTConfig {
  std::string secret;
  int64_t accessExpiry = 0;   // nanoseconds
  int64_t refreshExpiry = 0;  // nanoseconds
};

struct ServerConfig {
  int64_t waiterAPIPort = 9090;
};

// Filled once at start; read-only afterwards.
struct Config {
  DBConfig db;
  JWTConfig jwt;
  ServerConfig server;
};

// Reads BRIVEX_DB_PATH, BRIVEX_JWT_SECRET, BRIVEX_JWT_ACCESS_EXPIRY,
// BRIVEX_JWT_REFRESH_EXPIRY and BRIVEX_WAITER_PORT (empty counts as unset).
// Unparsable durations and ports fall back to 8h, 24h and 9090. Without
// BRIVEX_JWT_SECRET the installation's secret is used: a random
// 39-character text kept in "<database path>.jwt-secret" (mode 0600),
// created on first start. Never fails.
Config Load();

// The directory of the running executable joined with "brivex.db", or the
// bare "brivex.db" when the executable's path is unknown.
std::string defaultDBPath();

// The installation secret kept beside the database: read from the file, or
// generated and written (0600) when the file is missing or empty. When the
// file cannot be written the secret is still random, but only for this run.
std::string installationSecret(const std::string& dbPath);

}  // namespace brivex::config
