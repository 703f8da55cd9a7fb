#!/usr/bin/env bash
# Runs the program's and the command line's hostile-input probes (hostile SOAP servers, hostile
# key files, fat answers) at the sizes that once found faults, each in a process of its own, and
# prints a table: probe, size, result, time, peak memory. Exits non-zero when any probe fails.
# The CI suite runs the same probes small. Usage: scripts/hostile-client-probes.sh [BUILD_DIR]
set -u
build=${1:-build}
suite="$build/tests/test_hostile"
cmake --build "$build" --target test_hostile trawlix-cli -j2 >/dev/null || exit 1
filters='HostileSoapServer.*:HostileCliInput.*'
mapfile -t tests < <("$suite" --gtest_filter="$filters" --gtest_list_tests |
  awk '/^[^ ]/ {group=$1} /^  / {print group $1}')
failed=0
echo "| probe | size | result | time | peak memory |"
echo "| --- | --- | --- | --- | --- |"
for t in "${tests[@]}"; do
  out=$(TRAWLIX_PROBE_FULL=1 "$suite" --gtest_filter="$t" 2>&1)
  status=$?
  grep '^PROBE' <<<"$out" | awk -F'\t' '{printf "| %s | %s | %s | %s | %s |\n", $2, $3, $4, $5, $6}'
  if [ $status -ne 0 ] || grep -q $'^PROBE\t.*\tFAIL\t' <<<"$out"; then
    echo "FAILED: $t" >&2
    failed=1
  fi
done
exit $failed
