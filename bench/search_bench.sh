#!/usr/bin/env bash
# A search of 500 results (50 doGoogleSearch requests of 10, starts 0..490) against the loopback
# search service, made by our program and by its peers side by side in one run:
#
#   ours     trawlix-cli search (or the command given with --ours)
#   port     bench/port_search: the same requests straight through MakeGoogleSearchPort
#   zeep     Debian's python3-zeep making the same 50 calls
#   replay   the exact request bytes of our client, answers read to the end and not parsed
#
# Each command runs RUNS times (default 10), interleaved, after one checked warm-up run; the
# script prints the median wall time of each and the ratios ours/zeep and ours/replay, and beside
# them our program's start alone (trawlix-cli --help) and what it leaves for the search itself.
#
# usage: bench/search_bench.sh [BUILD_DIR] [--runs N] [--ours "COMMAND"]
#   BUILD_DIR  an already built tree (default ./build); nothing is built here
#   --ours     our command, to which "--endpoint URL --results 500 --key-file FILE PHRASE" is
#              appended (default: "BUILD_DIR/src/trawlix-cli search")
set -euo pipefail
. "$(dirname "$0")/common.sh"

build=./build
runs=${RUNS:-10}
ours_command=
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --ours) ours_command=$2; shift 2 ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    -*) echo "search_bench.sh: unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
results=500
phrase="trawlix benchmark"

soapd=$build/tests/trawlix-test-soapd
port_search=$build/bench/port_search
replay=$build/bench/replay
for program in "$soapd" "$port_search" "$replay"; do
  [[ -x $program ]] || { echo "search_bench.sh: $program is missing; build the tree first" >&2; exit 1; }
done
[[ -n $ours_command ]] || ours_command="$build/src/trawlix-cli search"

work=$(mktemp -d)
soapd_pid=
cleanup() {
  [[ -n $soapd_pid ]] && kill "$soapd_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The server lives as long as its stdin, our end of the coprocess pipe.
coproc SOAPD { exec "$soapd" --elements 10; }
soapd_pid=$SOAPD_PID
read -r -t 10 port <&"${SOAPD[0]}" || { echo "search_bench.sh: the server did not start" >&2; exit 1; }
endpoint="http://127.0.0.1:$port/search/beta2"
keyfile=$work/key
printf 'loopback-benchmark-key\n' >"$keyfile"
common=(--endpoint "$endpoint" --results "$results" --key-file "$keyfile" "$phrase")

read -r -a ours_words <<<"$ours_command"
names=(ours port zeep replay)
declare -A command
command[ours]="${ours_words[*]@Q} ${common[*]@Q}"
command[port]="${port_search@Q} ${common[*]@Q}"
command[zeep]="/usr/bin/python3 ${here@Q}/zeep_search.py ${common[*]@Q}"
command[replay]="${replay@Q} ${common[*]@Q}"

# The number of SOAP requests the server has received so far.
served() {
  echo count >&"${SOAPD[1]}"
  local n
  read -r -t 10 n <&"${SOAPD[0]}"
  echo "$n"
}

# One checked run of each, which also warms the caches: a command that fails, makes other than
# the 50 requests, or reports a short search is left out, not timed.
declare -A expect=([port]="500 results" [zeep]="500 results" [replay]="50 answers")
active=()
for name in "${names[@]}"; do
  before=$(served)
  if ! output=$(eval "${command[$name]}" </dev/null 2>"$work/$name.err"); then
    echo "note: $name left out: it failed: $(head -c 300 "$work/$name.err")" >&2
    continue
  fi
  made=$(($(served) - before))
  if ((made != results / 10)); then
    echo "note: $name left out: it made $made requests, not $((results / 10))" >&2
    continue
  fi
  if [[ -n ${expect[$name]:-} && $output != *"${expect[$name]}"* ]]; then
    echo "note: $name left out: it printed '$output', expected '${expect[$name]}'" >&2
    continue
  fi
  active+=("$name")
done

# The start of our program alone, its libraries loaded and nothing searched: the part of ours that
# no change to the search itself can take away. Timed only when the program answers --help.
timed=("${active[@]}")
if [[ " ${active[*]} " == *" ours "* ]] && "${ours_words[0]}" --help >/dev/null 2>&1; then
  command[start]="${ours_words[0]@Q} --help"
  timed+=(start)
fi

declare -A samples
for ((run = 0; run < runs; run++)); do
  for name in "${timed[@]}"; do
    if ! us=$(time_us "${command[$name]}"); then
      echo "search_bench.sh: $name failed in run $run" >&2
      exit 1
    fi
    samples[$name]+="$us "
  done
done

declare -A median
echo "search of $results results ($((results / 10)) requests of 10) on 127.0.0.1:$port, $runs runs each, median wall time"
echo "  (ours: ${ours_words[*]})"
for name in "${timed[@]}"; do
  median[$name]=$(median_ms "${samples[$name]}")
  printf '  %-7s %9s ms\n' "$name" "${median[$name]}"
done
[[ -n ${median[start]:-} ]] && echo "  (start: ${ours_words[0]##*/} --help, the program's start alone)"

ratio() {  # ratio NUMERATOR DENOMINATOR AIM LABEL
  if [[ -n ${median[$1]:-} && -n ${median[$2]:-} ]]; then
    awk -v a="${median[$1]}" -v b="${median[$2]}" -v aim="$3" -v label="$4" \
      'BEGIN { printf "  %-13s %6.3f   (aim <= %s)\n", label, a / b, aim }'
  fi
}
ours=ours
[[ -n ${median[ours]:-} ]] || { ours=port; echo "  (ours unavailable: ratios use port)"; }
ratio "$ours" zeep 0.05 "$ours/zeep"
ratio "$ours" replay 1.2 "$ours/replay"
[[ $ours == port ]] || { ratio port zeep 0.05 "port/zeep"; ratio port replay 1.2 "port/replay"; }
# What the search itself costs beyond the bytes on the wire: ours less its start, and what a
# program that starts as ours does could at best reach, its start plus the replay.
if [[ -n ${median[start]:-} && -n ${median[replay]:-} ]]; then
  awk -v o="${median[ours]}" -v s="${median[start]}" -v r="${median[replay]}" 'BEGIN {
    printf "  %-13s %6.3f   (ours less its start, against replay)\n", "search/replay", (o - s) / r
    printf "  %-13s %6.3f   (the least ours/replay with this start: (start + replay) / replay)\n", "floor", (s + r) / r
  }'
fi
