#!/usr/bin/env bash
# Stress throughput of vesk: SENDERS concurrent senders each send PER
# messages (one `vesk send` process per message) to one channel while a
# listener with a 10 ms pulse delivers them. Prints messages per second from
# the first send to the last delivered line, and checks that each message
# came out exactly once.
#   bench/vesk_throughput.sh [VESK]   (default build/vesk/vesk; SENDERS=4 PER=250)
set -euo pipefail
cd "$(dirname "$0")/.."
vesk=$(realpath "${1:-build/vesk/vesk}")
senders=${SENDERS:-4}
per=${PER:-250}
total=$((senders * per))
[ -x "$vesk" ] || { echo "no vesk at $vesk (build it first)" >&2; exit 1; }

work=$(mktemp -d)
listener=
cleanup() {
  [ -n "$listener" ] && kill "$listener" 2>/dev/null && wait "$listener" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work ZAF_HOME=$work/.zaf VESK_SESSION_ID=

"$vesk" poll load listen --pulse-interval 10 >"$work/stream" 2>"$work/listener.err" &
listener=$!
for _ in $(seq 500); do [ -f "$ZAF_HOME/veskery/load/info.json" ] && break; sleep 0.01; done

start=${EPOCHREALTIME/./}
pids=()
for s in $(seq "$senders"); do
  (for m in $(seq "$per"); do printf 's%d-m%d\n' "$s" "$m" | "$vesk" send load "s$s"; done) &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
sent=${EPOCHREALTIME/./}
for _ in $(seq 6000); do
  [ "$(wc -l <"$work/stream")" -ge "$total" ] && break
  sleep 0.01
done
end=${EPOCHREALTIME/./}
"$vesk" stop load
wait "$listener" || true
listener=

lines=$(wc -l <"$work/stream")
distinct=$(sort -u "$work/stream" | wc -l)
if [ "$lines" -ne "$total" ] || [ "$distinct" -ne "$total" ]; then
  echo "FAILED: $total sent, $lines lines, $distinct distinct" >&2
  exit 1
fi
awk -v n="$total" -v s="$senders" -v a="$start" -v b="$sent" -v c="$end" 'BEGIN {
  printf "vesk stress: %d senders, %d messages, each delivered exactly once\n", s, n
  printf "  all sent in %.2f s, all delivered in %.2f s: %.0f messages/s\n",
    (b - a) / 1e6, (c - a) / 1e6, n / ((c - a) / 1e6)
}'
