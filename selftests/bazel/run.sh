#!/usr/bin/env bash
# Runs the runner's tests under a real Bazel, offline: ten tests over three
# shards must run once each (read from each shard's JUnit file), and a
# failing test must fail its Bazel target.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# Bazel's own state stays inside the checkout's build area.
output_root=${BAZEL_OUTPUT_ROOT:-$root/build-bazel}
bazel() { command bazel --output_user_root="$output_root" "$@"; }
cd "$here"
trap 'bazel shutdown >/dev/null 2>&1 || true' EXIT

bazel test //:sharded

testlogs=$(bazel info bazel-testlogs 2>/dev/null)
python3 - "$testlogs/sharded" <<'PY'
import collections, sys, xml.etree.ElementTree as ET
base = sys.argv[1]
expected = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel",
            "india", "juliett"]
runs = collections.Counter()
for k in range(1, 4):
    path = f"{base}/shard_{k}_of_3/test.xml"
    names = [case.get("name") for case in ET.parse(path).iter("testcase")]
    if not names:
        sys.exit(f"shard {k} of 3 ran no test ({path})")
    print(f"shard {k} of 3: {' '.join(names)}")
    runs.update(names)
wrong = {name: runs[name] for name in expected if runs[name] != 1}
extra = sorted(set(runs) - set(expected))
if wrong or extra:
    sys.exit(f"not once each: {wrong}, unknown: {extra}")
print("every test ran exactly once across the shards")
PY

status=0
bazel test //:failing >/dev/null 2>&1 || status=$?
# 3: the build was fine and some test failed.
if [ "$status" -ne 3 ]; then
  echo "bazel test //:failing ended with $status, expected 3 (a test failed)" >&2
  exit 1
fi
grep -q "fails" "$testlogs/failing/test.xml"
echo "the failing test failed its target"
