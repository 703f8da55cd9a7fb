#!/usr/bin/env bash
# The search service over one local index against the same pages split into four shards behind
# four xapian-tcpsrv processes on loopback: the same queries through our SOAP client
# (bench/searchd_query, a process per query) against both, interleaved, printing queries per
# second, p50 and p99 latency of each and the ratio sharded/single. The corpus and queries come
# from searchd_corpus.py (deterministic).
#
# It also prints what the indexes cost to build (wall time, peak memory, size on disk; the shards
# one after the other, where four machines would build them side by side); a floor: the same
# figures for a word found on no page, the fixed cost of a query (process start, SOAP round trip,
# one exchange per shard) without any posting list to read; the search alone, as the service
# reports its own time in the answer (no process start, no SOAP); and that search time for the
# queries grouped by the share of pages they match, which shows what grows with the lists read.
# Latencies are of one query at a time: q/s is 1 / mean latency, not throughput under load.
#
# usage: bench/shards_bench.sh [BUILD_DIR] [--pages N] [--queries N] [--keep DIR]
#   --pages    pages in the corpus (default 100000; at least 4000: the corpus comes in folders
#              of 1,000 pages, dealt to the shards)
#   --queries  queries (default 1000)
#   --keep     build corpus and indexes in DIR and leave them (reused when already there)
set -euo pipefail

build=./build
pages=100000
queries=1000
keep=
while (($#)); do
  case $1 in
    --pages) pages=$2; shift 2 ;;
    --queries) queries=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    -*) echo "shards_bench.sh: unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
searchd=$build/src/trawlix-searchd
client=$build/bench/searchd_query
for program in "$searchd" "$client"; do
  [[ -x $program ]] || { echo "shards_bench.sh: $program is missing; build the tree first" >&2; exit 1; }
done
((pages >= 4000)) || { echo "shards_bench.sh: --pages must be at least 4000" >&2; exit 2; }
command -v xapian-tcpsrv >/dev/null || { echo "shards_bench.sh: xapian-tcpsrv is missing (Debian package xapian-tools)" >&2; exit 1; }

if [[ -n $keep ]]; then work=$keep; mkdir -p "$work"; else work=$(mktemp -d); fi
pids=()
cleanup() {
  local status=$?
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [[ -n $keep ]] || rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

if [[ ! -f $work/queries.txt || ! -d $work/single || ! -d $work/shard3 ]]; then
  echo "generating $pages pages and $queries queries, and indexing them ..."
  rm -rf "$work/pages" "$work/single" "$work"/shard*
  /usr/bin/python3 "$here/searchd_corpus.py" "$work" "$pages" "$queries"
  # One index build: NAME PATH...; prints NAME, wall time (s), peak memory (KB), size (bytes).
  measure() {
    local name=$1; shift
    /usr/bin/time -f '%e %M' -o "$work/time.txt" "$searchd" index --db "$work/$name" "$@" >/dev/null
    echo "$name $(cat "$work/time.txt") $(du -sb "$work/$name" | cut -f1)"
  }
  {
    measure single "$work/pages"
    # The page folders dealt round-robin to four shards.
    mapfile -t folders < <(ls -d "$work"/pages/*/)
    for s in 0 1 2 3; do
      part=()
      for ((i = s; i < ${#folders[@]}; i += 4)); do part+=("${folders[i]}"); done
      measure "shard$s" "${part[@]}"
    done
  } >"$work/indexing.raw"
  awk -v p="$pages" '
    $1 == "single" { t = $2; m = $3; z = $4; next }
    { st += $2; sz += $4; if ($2 > mt) mt = $2; if ($3 > mm) mm = $3; if ($4 > ms) ms = $4 }
    END {
      printf "indexing %d pages\n", p
      printf "  one index                %7.1f s               %5.0f MB peak   %7.1f MB on disk\n", t, m / 1024, z / 1048576
      printf "  four shards, one by one  %7.1f s (largest %5.1f) %5.0f MB peak   %7.1f MB on disk (largest %.1f)\n", st, mt, mm / 1024, sz / 1048576, ms / 1048576
    }' "$work/indexing.raw" >"$work/indexing.txt"
fi
[[ -f $work/indexing.txt ]] && cat "$work/indexing.txt"
mapfile -t lines < "$work/queries.txt"
lines=("${lines[@]:0:$queries}")

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
shards=()
for s in 0 1 2 3; do
  port=$(free_port)
  # In a session of its own: stopped, it signals its whole process group.
  setsid xapian-tcpsrv --interface 127.0.0.1 --port "$port" "$work/shard$s" >/dev/null 2>&1 &
  pids+=($!)
  shards+=(--shard "tcp://127.0.0.1:$port")
done
# Each server opens its shard before it listens; a service started earlier would leave it out.
for shard in "${shards[@]}"; do
  [[ $shard == tcp://* ]] || continue
  for ((try = 0; ; try++)); do
    (exec 3<>"/dev/tcp/127.0.0.1/${shard##*:}") 2>/dev/null && break
    ((try < 300)) || { echo "shards_bench.sh: $shard did not start" >&2; exit 1; }
    sleep 0.1
  done
done
start_service() {  # name, then serve's arguments; sets <name>_endpoint
  local name=$1; shift
  local fifo=$work/$name.out
  rm -f "$fifo"; mkfifo "$fifo"
  "$searchd" serve --listen 127.0.0.1:0 "$@" >"$fifo" 2>"$work/$name.err" &
  pids+=($!)
  local banner
  read -r -t 20 banner <"$fifo" || { echo "shards_bench.sh: the $name service did not start" >&2; exit 1; }
  printf -v "${name}_endpoint" '%s/search/beta2' "${banner#listening on }"
}
start_service single --db "$work/single"
start_service sharded --db "$work/single" "${shards[@]}"

shard_trouble() {  # a shard left out or failed: the sharded figures would be of fewer pages
  grep -q 'left out\|failed' "$work/sharded.err" || return 1
  echo "shards_bench.sh: a shard was left out $1:" >&2
  cat "$work/sharded.err" >&2
}
# Both must answer alike, or the comparison is void: for the first 20 queries, the same number
# of results (the estimate of the total may differ: each side estimates from its own lists).
for q in "${lines[@]:0:20}"; do
  one=$("$client" "$single_endpoint" benchmark-key "$q") || { echo "shards_bench.sh: one index failed on '$q'" >&2; exit 1; }
  four=$("$client" "$sharded_endpoint" benchmark-key "$q") || { echo "shards_bench.sh: the shards failed on '$q'" >&2; exit 1; }
  [[ ${one%% *} == "${four%% *}" ]] || { echo "shards_bench.sh: '$q': one index gave '$one', the shards '$four'" >&2; exit 1; }
done
! shard_trouble "before the run" || exit 1
# Warm-up, untimed.
for q in "${lines[@]}"; do
  "$client" "$single_endpoint" benchmark-key "$q" >/dev/null
  "$client" "$sharded_endpoint" benchmark-key "$q" >/dev/null
done

# One query to one side: SIDE QUERY KIND. Appends the wall time of the whole process in
# microseconds, the search time the service reports in seconds and its estimate of the pages
# matched to KIND.SIDE.times.
ask() {
  local endpoint=${1}_endpoint t0 t1 said estimate
  t0=${EPOCHREALTIME/./}
  said=$("$client" "${!endpoint}" benchmark-key "$2")
  t1=${EPOCHREALTIME/./}
  estimate=${said#* of }
  said=${said##* in }
  echo "$((t1 - t0)) ${said% s} ${estimate%% *}" >>"$work/$3.$1.times"
}
# The floor is a word on no page, asked after every tenth query (at least 50 times), so that
# the machine's noise falls on it and on the queries alike.
floor_every=$(( ${#lines[@]} >= 500 ? 10 : (${#lines[@]} + 49) / 50 ))
rm -f "$work"/queries.*.times "$work"/floor.*.times
for ((i = 0; i < ${#lines[@]}; i++)); do
  ask single "${lines[i]}" queries; ask sharded "${lines[i]}" queries
  if ((i % floor_every == 0)); then ask single qxqxnowhere floor; ask sharded qxqxnowhere floor; fi
done
! shard_trouble "during the run; the figures are void" || exit 1

stats() {  # FILE COLUMN SCALE: mean rate, p50 and p99 in ms of one column of times
  awk -v c="$2" -v k="$3" '{ print $c * k }' "$1" | sort -g | awk '{ t[NR] = $1; s += $1 } END {
    p50 = t[int((NR - 1) * 0.50) + 1]; p99 = t[int((NR - 1) * 0.99) + 1]
    printf "%.1f %.3f %.3f %d\n", NR / (s / 1e6), p50 / 1000, p99 / 1000, NR }'
}
report() {  # TITLE KIND COLUMN SCALE
  local q1 a1 b1 q2 a2 b2 n
  read -r q1 a1 b1 n < <(stats "$work/$2.single.times" "$3" "$4")
  read -r q2 a2 b2 n < <(stats "$work/$2.sharded.times" "$3" "$4")
  awk -v title="$1" -v n="$n" -v q1="$q1" -v a1="$a1" -v b1="$b1" -v q2="$q2" -v a2="$a2" -v b2="$b2" 'BEGIN {
    printf title "\n", n
    printf "  one local index             %7.1f q/s   p50 %8.3f ms   p99 %8.3f ms\n", q1, a1, b1
    printf "  four xapian-tcpsrv shards   %7.1f q/s   p50 %8.3f ms   p99 %8.3f ms\n", q2, a2, b2
    printf "  ratio sharded/single                    p50 %8.3f      p99 %8.3f\n", a2 / a1, b2 / b1
  }'
}
report "%d queries against $pages pages, a process per query, interleaved" queries 1 1
report "floor: %d queries of a word on no page, among them" floor 1 1
echo "the search alone, as the service reports it (q/s: one after the other, nothing else)"
report "  %d queries" queries 2 1e6
report "  floor: %d queries" floor 2 1e6
# How the search time follows the length of what is read: the queries in bands of the share of
# pages they match (one index's estimate), p50 of the search alone on each side.
paste -d' ' "$work/queries.single.times" "$work/queries.sharded.times" | awk -v p="$pages" '{
    f = $3 / p; b = f < 0.01 ? 0 : f < 0.1 ? 1 : 2
    print b, 0, $2 * 1000; print b, 1, $5 * 1000 }' | sort -k1,1n -k2,2n -k3,3g | awk '
  { v[$1, $2, ++n[$1, $2]] = $3 }
  END {
    split("under 1%|1% to 10%|10% and over", name, "|")
    print "the search alone by the share of pages a query matches (p50)"
    for (b = 0; b < 3; b++) {
      c = n[b, 0]; if (!c) continue
      printf "  %-13s %4d queries   one index %7.3f ms   shards %7.3f ms\n", name[b + 1], c,
        v[b, 0, int((c - 1) / 2) + 1], v[b, 1, int((n[b, 1] - 1) / 2) + 1]
    }
  }'
