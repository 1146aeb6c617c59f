#!/usr/bin/env bash
# Waiter API load figures, loopback only and bounded in time:
#  1. GET /api/menu-items with a valid token, 64 connections (wrk), beside
#     nginx serving the same JSON bytes as a static file, and the ratio;
#  2. event fan-out: 200 WebSocket clients, add-item request → event at the
#     last client, p50/p99 (waiter_fanout.py).
# Usage: bench/waiter_load.sh [path/to/brivex]   (default: build/brivex)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="${1:-$here/../build/brivex}"
duration="${WRK_DURATION:-10s}"
for tool in wrk nginx curl python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)"; exit 1; }
done
[ -x "$bin" ] || { echo "no program at $bin; build it first"; exit 1; }

tmp="$(mktemp -d /tmp/brivex-load-XXXXXX)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -f "$tmp/nginx.pid" ] && kill "$(cat "$tmp/nginx.pid")" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
port="$(free_port)"
pin=2468
BRIVEX_DB_PATH="$tmp/brivex.db" BRIVEX_WAITER_PORT="$port" BRIVEX_WAITER_PIN="$pin" \
  "$bin" --shell=headless >"$tmp/brivex.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  curl -fs "http://127.0.0.1:$port/api/health" >/dev/null && break
  sleep 0.1
done
token="$(curl -fs -X POST -d "{\"pin\":\"$pin\"}" "http://127.0.0.1:$port/api/auth/login" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["access_token"])')"

mkdir -p "$tmp/www"
curl -fs -H "Authorization: Bearer $token" "http://127.0.0.1:$port/api/menu-items" >"$tmp/www/menu-items.json"
nport="$(free_port)"
cat >"$tmp/nginx.conf" <<CONF
worker_processes 1;
daemon on;
pid $tmp/nginx.pid;
error_log $tmp/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $tmp/body;
  proxy_temp_path $tmp/proxy;
  fastcgi_temp_path $tmp/fastcgi;
  uwsgi_temp_path $tmp/uwsgi;
  scgi_temp_path $tmp/scgi;
  server {
    listen 127.0.0.1:$nport;
    root $tmp/www;
    default_type application/json;
  }
}
CONF
nginx -p "$tmp" -c "$tmp/nginx.conf"

rps() { awk '/Requests\/sec/ {print $2}'; }
api_rps="$(wrk -t2 -c64 -d"$duration" -H "Authorization: Bearer $token" \
  "http://127.0.0.1:$port/api/menu-items" | tee "$tmp/wrk-api.txt" | rps)"
static_rps="$(wrk -t2 -c64 -d"$duration" "http://127.0.0.1:$nport/menu-items.json" |
  tee "$tmp/wrk-nginx.txt" | rps)"
echo "GET /api/menu-items ($(wc -c <"$tmp/www/menu-items.json") bytes), 64 connections, $duration:"
echo "  waiter API: $api_rps requests/s"
echo "  nginx static copy: $static_rps requests/s"
python3 -c "print(f'  ratio waiter API / nginx: {float($api_rps)/float($static_rps):.2f}')"

python3 "$here/waiter_fanout.py" "$port" "$pin" 200 100
