#!/usr/bin/env bash
# Runs the hostile probes of the search service at full size and prints a table: probe, size,
# result, time and peak memory. The suite runs the same probes at a small size under CTest.
#   scripts/hostile-probes.sh            (uses build/, or $TRAWLIX_BUILD_DIR)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${TRAWLIX_BUILD_DIR:-build}"
cmake --build "$build" --target test_hostile -j2 >/dev/null
report="$(mktemp)"
trap 'rm -f "$report"' EXIT
status=0
TRAWLIX_PROBE_FULL=1 TRAWLIX_PROBE_REPORT="$report" "$build/tests/test_hostile" \
  --gtest_brief=1 >/dev/null 2>&1 || status=$?
{
  printf 'probe\tsize\tresult\ttime (s)\tpeak memory (MB)\n'
  cat "$report"
} | column -t -s $'\t'
echo
if [ "$status" -ne 0 ]; then
  echo "some probes failed: run $build/tests/test_hostile with TRAWLIX_PROBE_FULL=1 for details" >&2
fi
exit "$status"
