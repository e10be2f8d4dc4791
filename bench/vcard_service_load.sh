#!/usr/bin/env bash
# A bounded load run of cardlet-vcard-service on loopback with wrk: a real card's link, many
# connections, a fixed time. Reports wrk's figures (requests per second, latency percentiles),
# the access-log line count and the service's peak resident memory. Not run by the tests.
#
# Usage: bench/vcard_service_load.sh [--tls] [SECONDS] [CONNECTIONS] [WRK_THREADS]
#   defaults: 20 seconds, 200 connections, 4 wrk threads; --tls serves HTTPS with a throwaway
#   self-signed certificate. Build first: cmake --build --preset default
set -euo pipefail
cd "$(dirname "$0")/.."

tls=0
if [ "${1:-}" = "--tls" ]; then tls=1; shift; fi
seconds=${1:-20}
connections=${2:-200}
threads=${3:-4}
# Bounded on purpose: this is a check that the service holds up, not a stress test.
[ "$seconds" -le 120 ] || { echo "at most 120 seconds" >&2; exit 2; }
[ "$connections" -le 500 ] || { echo "at most 500 connections" >&2; exit 2; }

binary=build/default/vcard-service/cardlet-vcard-service
[ -x "$binary" ] || { echo "build first: $binary is missing" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is missing: scripts/setup installs it" >&2; exit 1; }

work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Every connection comes from one address here, as from a proxy in front: the per-address limit
# must let the whole run through.
args=(--listen 127.0.0.1:0 --max-connections 512 --max-per-ip "$connections")
scheme=http
if [ "$tls" = 1 ]; then
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$work/key.pem" -out "$work/cert.pem" -days 1 -subj /CN=localhost \
    -addext subjectAltName=IP:127.0.0.1 2>/dev/null
  args+=(--cert "$work/cert.pem" --key "$work/key.pem")
  scheme=https
fi

"$binary" "${args[@]}" >"$work/access.log" 2>"$work/errors.log" &
pid=$!
for _ in $(seq 200); do
  grep -q "listening on" "$work/errors.log" && break
  sleep 0.05
done
port=$(sed -n 's|.*listening on .*:\([0-9]*\)/$|\1|p' "$work/errors.log")
[ -n "$port" ] || { cat "$work/errors.log" >&2; exit 1; }

# A card as the application writes it, escaped as its vCard link carries it.
query='FN:Dr.%20Zo%C3%AB%20Ann%20O%27Brien-Smith%20Jr.%0AN:O%27Brien-Smith;Zo%C3%AB;Ann;Dr.;Jr.%0A'
query+='TEL;TYPE=cell,voice:%2B44%207700%20900123%0ATEL;TYPE=work,fax:%2B44%2020%207946%200018%0A'
query+='EMAIL;TYPE=internet,work:zoe%2Bcards@example.org%0AEMAIL;TYPE=internet,home:zoe@example.net%0A'
query+='ADR;TYPE=home,postal:;;12%20Rue%20de%20l%27%C3%89glise%5CnB%C3%A2timent%20B%5C,%203e;Paris;;75001;France%0A'
url="$scheme://127.0.0.1:$port/?$query"

curl -sk -o /dev/null -w "check: %{http_code}, %{size_download} bytes\n" "$url"
echo "wrk -t$threads -c$connections -d${seconds}s --latency $scheme://127.0.0.1:$port/?<card>"
wrk -t"$threads" -c"$connections" -d"${seconds}s" --timeout 5s --latency "$url"

peak=$(sed -n 's/^VmHWM:\s*//p' "/proc/$pid/status")
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
echo "service: peak RSS $peak, $(wc -l <"$work/access.log") access-log lines, exit status $status"
grep -v ' 200 ' "$work/access.log" | head -n 5 || true
