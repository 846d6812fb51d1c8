#!/usr/bin/env bash
# Send-to-listener latency of vesk: a listener with a 10 ms pulse runs, and
# each of N sends is timed from the start of `vesk send` until the message's
# line has come out of the listener; that total is split into the send's own
# run (process start, durable store) and the delivery lag after it.
#   bench/vesk_latency.sh [VESK]      (default build/vesk/vesk; N=200)
set -euo pipefail
cd "$(dirname "$0")/.."
vesk=$(realpath "${1:-build/vesk/vesk}")
n=${N:-200}
[ -x "$vesk" ] || { echo "no vesk at $vesk (build it first)" >&2; exit 1; }

work=$(mktemp -d)
listener=
cleanup() {
  [ -n "$listener" ] && kill "$listener" 2>/dev/null && wait "$listener" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work ZAF_HOME=$work/.zaf VESK_SESSION_ID=

mkfifo "$work/stream"
"$vesk" poll bench listen --pulse-interval 10 >"$work/stream" 2>"$work/listener.err" &
listener=$!
exec 3<"$work/stream"
for _ in $(seq 500); do [ -f "$ZAF_HOME/veskery/bench/info.json" ] && break; sleep 0.01; done


: >"$work/latencies"
for i in $(seq "$n"); do
  start=${EPOCHREALTIME/./}
  printf 'latency-%d\n' "$i" | "$vesk" send bench bench
  sent=${EPOCHREALTIME/./}
  IFS= read -r -t 10 line <&3 || { echo "message $i never arrived" >&2; exit 1; }
  end=${EPOCHREALTIME/./}
  [ "$line" = "[bench] bench: latency-$i" ] || { echo "unexpected line: $line" >&2; exit 1; }
  echo "$((end - start)) $((sent - start)) $((end - sent))" >>"$work/latencies"
done
"$vesk" stop bench
wait "$listener" || true
listener=

quantiles() {  # column title
  cut -d' ' -f"$1" "$work/latencies" | sort -n | awk -v title="$2" '
    { v[NR] = $1 }
    END {
      printf "  %-28s median %7.1f ms   p10 %7.1f ms   p90 %7.1f ms   max %7.1f ms\n", title,
        v[int((NR + 1) / 2)] / 1000, v[int(NR * 0.1) + 1] / 1000, v[int(NR * 0.9)] / 1000, v[NR] / 1000
    }'
}
echo "vesk send-to-listener latency, pulse 10 ms, $n sends"
quantiles 1 "send start to line"
quantiles 2 "send run (start to exit)"
quantiles 3 "send exit to line"
