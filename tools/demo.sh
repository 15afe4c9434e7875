#!/usr/bin/env bash
# The demo: a fresh demo database, a TLS certificate for 127.0.0.1, the stand-in service on a
# free loopback port, and the client against it with settings and folders of its own.
set -euo pipefail
build_dir="$1"; shift || true
service="$build_dir/service/orvex-service"
client="$build_dir/app/OrvexReport"
demo="$build_dir/demo"

rm -rf "$demo"
mkdir -p "$demo"/{config,data,cache,runtime,tls}
chmod 700 "$demo" "$demo"/*

echo "== Seeding the demo data"
"$service" seed --db "$demo/orvex.db" --passwords-out "$demo/passwords.json"
"$service" cert --host 127.0.0.1 --out "$demo/tls" >/dev/null

"$service" serve --db "$demo/orvex.db" --port 0 --cert "$demo/tls/cert.pem" --key "$demo/tls/key.pem" \
  >"$demo/service.log" 2>&1 &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null || true' EXIT INT TERM

url=""
for _ in $(seq 1 100); do
  url=$(sed -n 's/^listening on \(https:\/\/127\.0\.0\.1:[0-9]*\).*/\1/p' "$demo/service.log" | head -n1)
  [ -n "$url" ] && break
  kill -0 "$service_pid" 2>/dev/null || { cat "$demo/service.log" >&2; exit 1; }
  sleep 0.1
done
[ -n "$url" ] || { echo "The demo service did not start." >&2; exit 1; }
host="${url#https://}"

# The client remembers the first demo user's name, so only the password is left to type.
first_user=$(sed -n 's/.*"eMailAddress": *"\([^"]*\)".*/\1/p' "$demo/passwords.json" | head -n1)
mkdir -p "$demo/config/Tembra"
printf '[General]\nSave%%20Username=1\nDefault%%20Username=%s\n' "$first_user" >"$demo/config/Tembra/Orvex Report.conf"

echo
echo "== The demo service is listening on $url"
echo "   Log in as $first_user (or any user above) with the password printed above."
echo "   Data and settings of this demo are under $demo"
echo

export XDG_CONFIG_HOME="$demo/config" XDG_DATA_HOME="$demo/data" XDG_CACHE_HOME="$demo/cache" \
  XDG_RUNTIME_DIR="$demo/runtime" ORVEX_API_HOST="$host" ORVEX_CA_FILE="$demo/tls/cert.pem"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "There is no display here to show the client on. The service keeps running; start the client"
  echo "on this machine's desktop with the settings above, or press Ctrl-C to stop."
  wait "$service_pid"
  exit 0
fi
"$client" "$@"
