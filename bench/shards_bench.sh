#!/usr/bin/env bash
# The search service over one local index against the same pages split into four shards behind
# four xapian-tcpsrv processes on loopback: the same queries through our SOAP client
# (bench/searchd_query, a process per query) against both, interleaved, printing queries per
# second, p50 and p99 latency of each and the ratio sharded/single. The corpus and queries come
# from searchd_corpus.py (deterministic).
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
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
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
  "$searchd" index --db "$work/single" "$work/pages" >/dev/null
  # The page folders dealt round-robin to four shards.
  mapfile -t folders < <(ls -d "$work"/pages/*/)
  for s in 0 1 2 3; do
    part=()
    for ((i = s; i < ${#folders[@]}; i += 4)); do part+=("${folders[i]}"); done
    "$searchd" index --db "$work/shard$s" "${part[@]}" >/dev/null
  done
fi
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
sleep 1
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

ask() { "$client" "$1" benchmark-key "$2" >/dev/null; }
# Warm-up, untimed.
for q in "${lines[@]}"; do ask "$single_endpoint" "$q"; ask "$sharded_endpoint" "$q"; done
: >"$work/single.times"; : >"$work/sharded.times"
for q in "${lines[@]}"; do
  t0=${EPOCHREALTIME/./}; ask "$single_endpoint" "$q"
  t1=${EPOCHREALTIME/./}; ask "$sharded_endpoint" "$q"
  t2=${EPOCHREALTIME/./}
  echo $((t1 - t0)) >>"$work/single.times"
  echo $((t2 - t1)) >>"$work/sharded.times"
done
stats() {  # qps p50 p99 in ms from microsecond times
  sort -n "$1" | awk '{ t[NR] = $1; s += $1 } END {
    p50 = t[int((NR - 1) * 0.50) + 1]; p99 = t[int((NR - 1) * 0.99) + 1]
    printf "%.1f %.2f %.2f\n", NR / (s / 1e6), p50 / 1000, p99 / 1000 }'
}
read -r q1 a1 b1 < <(stats "$work/single.times")
read -r q2 a2 b2 < <(stats "$work/sharded.times")
awk -v n="${#lines[@]}" -v p="$pages" -v q1="$q1" -v a1="$a1" -v b1="$b1" -v q2="$q2" -v a2="$a2" -v b2="$b2" 'BEGIN {
  printf "%d queries against %d pages, a process per query, interleaved\n", n, p
  printf "  one local index             %7.1f q/s   p50 %7.2f ms   p99 %7.2f ms\n", q1, a1, b1
  printf "  four xapian-tcpsrv shards   %7.1f q/s   p50 %7.2f ms   p99 %7.2f ms\n", q2, a2, b2
  printf "  ratio sharded/single        p50 %.3f   p99 %.3f\n", a2 / a1, b2 / b1
}'
