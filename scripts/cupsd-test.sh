#!/usr/bin/env bash
# A private CUPS scheduler for the spooler tests: its own configuration,
# spool and logs under DIR, listening on 127.0.0.1:PORT only, with one raw
# queue whose device is socket://127.0.0.1:PRINTER_PORT (a loopback listener
# in the test plays the printer). Runs as an unprivileged user.
#
#   cupsd-test.sh start DIR PORT PRINTER_PORT QUEUE
#   cupsd-test.sh stop DIR
set -euo pipefail

cmd=${1:-}
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR ..." >&2; exit 2; }

stop() {
  if [ -f "$dir/cupsd.pid" ]; then
    pid=$(cat "$dir/cupsd.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$dir/cupsd.pid"
  fi
}

if [ "$cmd" = stop ]; then
  stop
  exit 0
fi
[ "$cmd" = start ] || { echo "unknown command $cmd" >&2; exit 2; }
port=${3:?port}
printer_port=${4:?printer port}
queue=${5:?queue}

cupsd=$(command -v cupsd || echo /usr/sbin/cupsd)
[ -x "$cupsd" ] || { echo "cupsd not installed (package cups-daemon)" >&2; exit 1; }
libdir=/usr/lib/cups
socket_backend=$libdir/backend/socket
[ -x "$socket_backend" ] || socket_backend=$libdir/backend-available/socket
[ -x "$socket_backend" ] || { echo "CUPS socket backend not found" >&2; exit 1; }

stop
rm -rf "$dir"
mkdir -p "$dir"/{conf,spool/tmp,log,cache,state,bin/backend}
dir=$(cd "$dir" && pwd)

# Server binaries: the system's, plus the socket backend, which Debian
# ships disabled.
for sub in filter cgi-bin daemon notifier monitor driver; do
  [ -e "$libdir/$sub" ] && ln -s "$libdir/$sub" "$dir/bin/$sub"
done
ln -s "$socket_backend" "$dir/bin/backend/socket"

if [ "$(id -u)" = 0 ]; then
  run_user=lp
  id -u "$run_user" >/dev/null 2>&1 || run_user=nobody
  run_group=$(id -gn "$run_user")
  system_group=root
else
  run_user=$(id -un)
  run_group=$(id -gn)
  system_group=$run_group
fi

cat >"$dir/conf/cups-files.conf" <<CONF
User $run_user
Group $run_group
SystemGroup $system_group
ServerRoot $dir/conf
ServerBin $dir/bin
DataDir /usr/share/cups
CacheDir $dir/cache
StateDir $dir/state
RequestRoot $dir/spool
TempDir $dir/spool/tmp
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
Printcap $dir/state/printcap
FileDevice No
Sandboxing Relaxed
CONF

cat >"$dir/conf/cupsd.conf" <<CONF
Listen 127.0.0.1:$port
Browsing No
BrowseLocalProtocols none
DefaultAuthType None
LogLevel info
MaxLogSize 0
PreserveJobHistory Yes
PreserveJobFiles No
WebInterface No
<Location />
  Order allow,deny
  Allow 127.0.0.1
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order allow,deny
    Allow 127.0.0.1
  </Limit>
</Policy>
CONF

launch=()
if [ "$(id -u)" = 0 ]; then
  chown -R "$run_user:$run_group" "$dir"
  launch=(setpriv --reuid="$run_user" --regid="$run_group" --clear-groups --)
  # A build folder the unprivileged user cannot reach (under /root, say):
  # the scheduler then runs as root and drops to that user for backends.
  if [ -n "${BRIVEX_CUPSD_AS_ROOT:-}" ] || ! "${launch[@]}" test -r "$dir/conf/cupsd.conf"; then
    launch=()
    chown -R root:root "$dir"
  fi
fi

(
  cd "$dir"
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$dir" "${launch[@]}" \
    "$cupsd" -f -c "$dir/conf/cupsd.conf" -s "$dir/conf/cups-files.conf" \
    >"$dir/log/cupsd.out" 2>&1 &
  echo $! >"$dir/cupsd.pid"
)

export CUPS_SERVER="127.0.0.1:$port"
for _ in $(seq 100); do
  if lpstat -r 2>/dev/null | grep -q "is running"; then break; fi
  if ! kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null; then
    echo "cupsd exited:" >&2
    cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
    exit 1
  fi
  sleep 0.1
done
lpstat -r 2>/dev/null | grep -q "is running" || { echo "cupsd did not answer on port $port" >&2; cat "$dir/log/error_log" >&2 || true; exit 1; }

# A raw queue: no driver, bytes go to the device untouched.
lpadmin -p "$queue" -E -v "socket://127.0.0.1:$printer_port" 2>"$dir/log/lpadmin.err" || {
  cat "$dir/log/lpadmin.err" "$dir/log/error_log" >&2
  exit 1
}
echo "cupsd running on 127.0.0.1:$port (pid $(cat "$dir/cupsd.pid")), queue $queue"
