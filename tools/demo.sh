#!/usr/bin/env bash
# The demo: the stand-in service on a free loopback port with demo data and a TLS certificate for
# 127.0.0.1, and the client against it with settings and folders of its own. Everything stays
# under <build>/demo/ from one run to the next; --fresh starts over.
#   demo.sh <build dir> [--fresh] [client args]   the service and a first client
#   demo.sh <build dir> client [client args]       another client against the running service
set -euo pipefail
build_dir="$1"
shift
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
service="$build_dir/service/orvex-service"
client="$build_dir/app/OrvexReport"
demo="$build_dir/demo"
state="$demo/service.state"
passwords="$demo/passwords.json"
# Everything the demo writes (passwords, keys, settings) is the owner's alone.
umask 077

mode=run fresh=0
while [ $# -gt 0 ]; do
  case "$1" in
    --fresh) fresh=1; shift ;;
    client) mode=client; shift ;;
    *) break ;;
  esac
done

# The command that runs this script again, as the user would type it here.
dev_command() {
  local dev="$root/dev"
  [ "$PWD" = "$root" ] && dev="./dev"
  [ "$build_dir" != "$root/build" ] && dev="ORVEX_BUILD_DIR=$(printf %q "$build_dir") $dev"
  echo "$dev demo${*:+ $*}"
}

# The demo users from the passwords file (the seed writes it as JSON, one member a line).
print_users() {
  if [ ! -f "$passwords" ]; then
    echo "   The passwords file $passwords is missing; $(dev_command --fresh) makes new users."
    return
  fi
  echo "   Demo users and their passwords:"
  awk '
    function value(line) {
      sub(/^[^:]*: */, "", line); sub(/,$/, "", line)
      if (line ~ /^"/) { line = substr(line, 2, length(line) - 2); gsub(/\\"/, "\"", line); gsub(/\\\\/, "\\", line) }
      return line
    }
    /"eMailAddress":/ { mail = value($0) }
    /"password":/ { pass = value($0) }
    /"roles":/ { roles = value($0) }
    /"tembraUser":/ { operator = value($0) == "true" }
    /"passwordDue":/ { due = value($0) == "true" }
    /^  }/ {
      printf "     %-36s %-22s %s%s\n", mail, pass, operator ? "(operator: every role)" : roles == "" ? "(no roles)" : roles,
        due ? " (password due: to be changed at logon)" : ""
      mail = pass = roles = ""; operator = due = 0
    }' "$passwords"
  echo "   Password-reset mails are written to $demo/outbox/ (one .eml file each)."
}

# The pid of the running demo service, if its state file names one that is still this build's
# service (a pid left in a stale file may since belong to another program).
running_service() {
  [ -f "$state" ] || return 1
  local pid exe
  pid=$(sed -n 's/^pid=//p' "$state")
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 1
  exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || return 1
  [ "${exe% (deleted)}" = "$(readlink -f "$service")" ] || return 1
  echo "$pid"
}

# The client runs from a program folder of the demo's own, so an upgrade in the demo replaces
# that copy and never the build. Each start installs the build afresh (copy, then rename: a
# client still running from the folder keeps its file).
program="$demo/program"
install_client() {
  mkdir -p "$program"
  cp "$client" "$program/.OrvexReport.new"
  chmod 700 "$program/.OrvexReport.new"
  mv -f "$program/.OrvexReport.new" "$program/OrvexReport"
}

start_client() {
  local url="$1"
  shift
  install_client
  export XDG_CONFIG_HOME="$demo/config" XDG_DATA_HOME="$demo/data" XDG_CACHE_HOME="$demo/cache" \
    XDG_RUNTIME_DIR="$demo/runtime" ORVEX_API_HOST="${url#https://}" ORVEX_CA_FILE="$demo/tls/cert.pem"
  (cd "$program" && exec "$program/OrvexReport" "$@")
}

has_display() { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; }

if pid=$(running_service); then
  url=$(sed -n 's/^url=//p' "$state")
  if [ "$fresh" = 1 ]; then
    echo "A demo service is running at $url (pid $pid); stop it (Ctrl-C where it runs) before starting afresh." >&2
    exit 1
  fi
  if [ "$mode" = run ]; then echo "== A demo service is already running at $url; starting a client against it."; fi
  print_users
  has_display || { echo "There is no display here to show the client on." >&2; exit 1; }
  start_client "$url" "$@"
  exit
fi
if [ "$mode" = client ]; then
  echo "No demo service is running for $build_dir; start one with: $(dev_command)" >&2
  exit 1
fi

if [ "$fresh" = 1 ] && [ -e "$demo" ]; then
  echo "== Starting afresh: removing $demo"
  rm -rf "$demo"
fi
mkdir -p "$demo"/{config,data,cache,runtime,tls}
chmod 700 "$demo" "$demo"/{config,data,cache,runtime,tls}

if [ ! -f "$demo/orvex.db" ]; then
  echo "== Seeding the demo data"
  "$service" seed --db "$demo/orvex.db" --passwords-out "$passwords" >/dev/null
  # The client remembers the first demo user's name, so only the password is left to type.
  # Settings a user has already changed are kept.
  conf="$demo/config/Tembra/Orvex Report.conf"
  if [ ! -f "$conf" ]; then
    first_user=$(sed -n 's/.*"eMailAddress": *"\([^"]*\)".*/\1/p' "$passwords" | head -n1)
    mkdir -p "$(dirname "$conf")"
    printf '[General]\nSave%%20Username=1\nDefault%%20Username=%s\n' "$first_user" >"$conf"
  fi
fi
# The certificate is made for 825 days; a new one well before it runs out.
if [ ! -f "$demo/tls/cert.pem" ] || [ ! -f "$demo/tls/key.pem" ] || [ -n "$(find "$demo/tls/cert.pem" -mtime +800)" ]; then
  "$service" cert --host 127.0.0.1 --out "$demo/tls" >/dev/null
fi

# The service offers the same build with the next release id, so Check For Updates (and the
# check after logon) has a newer client to offer and the whole hand-off can be tried.
rm -rf "$demo/upgrades"
"$service" upgrade-folder --client "$client" --out "$demo/upgrades" >/dev/null

"$service" serve --db "$demo/orvex.db" --port 0 --cert "$demo/tls/cert.pem" --key "$demo/tls/key.pem" \
  --upgrades "$demo/upgrades" >"$demo/service.log" 2>&1 &
service_pid=$!
# shellcheck disable=SC2317  # run by the traps
stop_service() {
  trap - EXIT INT TERM
  kill "$service_pid" 2>/dev/null || true
  wait "$service_pid" 2>/dev/null || true
  rm -f "$state"
}
trap stop_service EXIT
trap 'stop_service; exit 130' INT
trap 'stop_service; exit 143' TERM

url=""
for _ in $(seq 1 100); do
  url=$(sed -n 's/^listening on \(https:\/\/127\.0\.0\.1:[0-9]*\).*/\1/p' "$demo/service.log" | head -n1)
  [ -n "$url" ] && break
  kill -0 "$service_pid" 2>/dev/null || { cat "$demo/service.log" >&2; exit 1; }
  sleep 0.1
done
[ -n "$url" ] || { echo "The demo service did not start; see $demo/service.log" >&2; exit 1; }
printf 'pid=%s\nurl=%s\n' "$service_pid" "$url" >"$state"

echo
echo "== The demo service is listening on $url"
print_users
echo "   Data and settings of this demo are kept under $demo ($(dev_command --fresh) starts over)."
echo "   The client runs from $program; the service offers it a newer build (Check For Updates)."
echo

if has_display; then
  start_client "$url" "$@" || true
  echo
  echo "== The client has closed; the demo service keeps running on $url."
else
  echo "There is no display here to show the client on; the demo service keeps running."
fi
echo "   Start another client with:  $(dev_command client)"
echo "   Press Ctrl-C to stop the service."
wait "$service_pid" || true
echo "The demo service has stopped; its log is $demo/service.log" >&2
exit 1
