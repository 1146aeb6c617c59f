#!/usr/bin/env bash
# The program's performance figures, each beside its anchor, measured in one
# run on this machine over loopback:
#   1. PIN login with 30 active staff     ← one cost-10 bcrypt compare
#   2. read-only waiter GET routes (wrk)  ← nginx serving the same bytes
#   3. event fan-out to 200 WebSocket clients, add-item round trip (with
#      them listening, and alone with one)
#   4. every report over a generated year of trade (~150k paid orders,
#      ~600k lines) through the bridge; GetOpenOrders with 50 open orders
#   5. resident memory of the idle headless program with the demo data
#   6. bridge GetTables round trip over the browser shell
# Usage: bench/run_all.sh [build-dir]   (default: build; needs brivex,
# brivex-window.so and bench/waiter_bench built: scripts/build.sh does it)
# WRK_DURATION (default 5s) is the length of each wrk run. The year's data
# set is generated once and kept in $BRIVEX_BENCH_CACHE (default /tmp).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
bin="$build/brivex"
wb="$build/bench/waiter_bench"
duration="${WRK_DURATION:-5s}"
cache="${BRIVEX_BENCH_CACHE:-/tmp}"
for tool in wrk nginx curl python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)"; exit 1; }
done
[ -x "$bin" ] && [ -x "$wb" ] || { echo "build brivex and waiter_bench first ($build)"; exit 1; }

tmp="$(mktemp -d /tmp/brivex-bench-XXXXXX)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null || true; done
  [ -f "$tmp/nginx.pid" ] && kill "$(cat "$tmp/nginx.pid")" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
export BRIVEX_FIREBASE_PROJECT_ID="" BRIVEX_FIREBASE_API_KEY="" DISPLAY="" WAYLAND_DISPLAY=""
pin=2468
# The admin's PIN, for the program and for the bench's desk login.
export BRIVEX_ADMIN_PIN="$pin"

# Starts the program in browser mode on a database; sets ui_port, token,
# waiter_port and the pid (pids[-1]).
start_browser() {
  local db="$1" log="$2"
  waiter_port="$(free_port)"
  BRIVEX_DB_PATH="$db" BRIVEX_WAITER_PORT="$waiter_port" BRIVEX_ADMIN_PIN="$pin" \
    "$bin" --shell=browser >"$log.out" 2>"$log" &
  pids+=($!)
  for _ in $(seq 600); do
    grep -q '^UI: ' "$log.out" 2>/dev/null && grep -q 'Brivex başlatıldı' "$log" && break
    sleep 0.1
  done
  local line
  line="$(grep '^UI: ' "$log.out")" || { echo "program did not start:"; cat "$log"; exit 1; }
  ui_port="$(sed -E 's|.*127\.0\.0\.1:([0-9]+)/.*|\1|' <<<"$line")"
  token="$(sed -E 's|.*token=([0-9a-f]+).*|\1|' <<<"$line")"
}
stop_last() {
  local p="${pids[-1]}"
  kill "$p" 2>/dev/null || true
  wait "$p" 2>/dev/null || true
  unset 'pids[-1]'
}

echo "== Brivex performance figures ($(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores)"

# --- 1. Login ---------------------------------------------------------------
bcrypt_ms="$("$wb" bcrypt)"
start_browser "$tmp/demo.db" "$tmp/demo.log"
"$wb" staff "$ui_port" "$token" 30
read -r first_ms login_ms wrong_ms < <("$wb" login "$waiter_port" "$pin")
echo
echo "1. Login, 30 active staff, over the waiter API"
echo "   anchor: one cost-10 bcrypt compare          $bcrypt_ms ms"
echo "   first login of the user since start         $first_ms ms"
python3 - "$bcrypt_ms" "$login_ms" "$wrong_ms" <<'PY'
import sys
b, ok, wrong = map(float, sys.argv[1:])
print(f"   later login p50                              {ok:.2f} ms = {ok / b:.2f} × bcrypt (goal ≤ 1.2)")
print(f"   wrong PIN p50                                {wrong:.2f} ms = {wrong / b:.2f} × bcrypt (goal ≤ 1.2)")
PY

# --- 2. Read-only GET routes against nginx ----------------------------------
access="$(curl -fs -X POST -d "{\"pin\":\"$pin\"}" "http://127.0.0.1:$waiter_port/api/auth/login" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["access_token"])')"
mkdir -p "$tmp/www"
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
routes=(/api/menu-items /api/categories /api/tables /api/tables/sections /api/settings/tax)
for r in "${routes[@]}"; do
  f="$tmp/www/$(tr '/' '_' <<<"$r").json"
  curl -fs -H "Authorization: Bearer $access" "http://127.0.0.1:$waiter_port$r" >"$f"
done
nginx -p "$tmp" -c "$tmp/nginx.conf"
rps() { awk '/Requests\/sec/ {print $2}'; }
echo
echo "2. Read-only waiter routes, valid token, wrk 2 threads × 64 connections, $duration each"
printf "   %-22s %8s %12s %12s %7s\n" route bytes "API req/s" "nginx req/s" ratio
for r in "${routes[@]}"; do
  f="$(tr '/' '_' <<<"$r").json"
  api="$(wrk -t2 -c64 -d"$duration" -H "Authorization: Bearer $access" "http://127.0.0.1:$waiter_port$r" | rps)"
  ngx="$(wrk -t2 -c64 -d"$duration" "http://127.0.0.1:$nport/$f" | rps)"
  python3 - "$r" "$(wc -c <"$tmp/www/$f")" "$api" "$ngx" <<'PY'
import sys
r, size, api, ngx = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
print(f"   {r:<22} {size:>8} {api:>12.0f} {ngx:>12.0f} {api / ngx:>6.0%}   (goal ≥ 50 %)")
PY
done
kill "$(cat "$tmp/nginx.pid")" 2>/dev/null || true
rm -f "$tmp/nginx.pid"

# --- 3. Event fan-out --------------------------------------------------------
echo
echo "3. Event fan-out (C++ epoll client, 200 WebSocket clients)"
echo "   anchor: one durable one-row commit (WAL, synchronous=FULL) on this disk: $("$wb" commit "$tmp" 2>/dev/null) ms"
"$wb" fanout "$waiter_port" "$pin" 200 200 | sed 's/^/   /'
# The round trip alone: the same requests with one handheld listening, so the
# measuring client is not also reading 200 sockets on the same two cores.
"$wb" fanout "$waiter_port" "$pin" 1 600 | grep 'round trip' | sed 's/^/   /'

# --- 6. Bridge round trip (demo data) ---------------------------------------
echo
echo "6. Desktop bridge over the browser shell (demo data)"
"$wb" bridge "$ui_port" "$token" | grep -E 'GetTables' | sed 's/^/   /'
stop_last

# --- 4. Reports over a year of trade ----------------------------------------
year="$cache/brivex-bench-year.db"
if [ ! -s "$year" ] || [ "$year" -ot "$wb" ]; then
  rm -f "$year" "$year-wal" "$year-shm"
  echo
  echo "   (generating the year of trade into $year)"
  "$wb" generate "$year" | sed 's/^/   /'
fi
cp "$year" "$tmp/year.db"
start_browser "$tmp/year.db" "$tmp/year.log"
echo
echo "4. Reports over the year of trade, through the bridge (goal < 100 ms each), open orders (goal < 5 ms)"
"$wb" bridge "$ui_port" "$token" | grep -v GetTables | sed 's/^/   /'
stop_last

# --- 5. Headless memory ------------------------------------------------------
: >"$tmp/headless.log"
BRIVEX_DB_PATH="$tmp/headless.db" BRIVEX_WAITER_PORT="$(free_port)" BRIVEX_ADMIN_PIN="$pin" \
  "$bin" --shell=headless 2>"$tmp/headless.log" &
pids+=($!)
for _ in $(seq 600); do grep -q 'Brivex başlatıldı' "$tmp/headless.log" && break; sleep 0.1; done
sleep 3
rss_kb="$(awk '/^VmRSS/ {print $2}' "/proc/${pids[-1]}/status")"
webview="$(grep -c -E 'libwebkit2gtk|libgtk-3' "/proc/${pids[-1]}/maps" || true)"
echo
echo "5. Headless program, idle with the demo data"
echo "   resident memory $((rss_kb / 1024)) MB (${rss_kb} kB; goal < 20 MB); web-view libraries mapped: $webview"
stop_last
