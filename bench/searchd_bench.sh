#!/usr/bin/env bash
# The local search service against Xapian's own quest tool, side by side in one run:
# 1,000 doGoogleSearch calls (10 results each) against a 10,000-page index, and quest answering the
# same queries from the same index with the same query semantics (every word required, English
# stemming). Both sides start a process per query: ours a small gSOAP client
# (bench/searchd_query) that makes one call over loopback, theirs quest opening the index itself;
# so the SOAP round trip, its encoding and decoding, and the service's snippets are what ours
# adds. The corpus and the queries are generated deterministically (searchd_corpus.py).
#
# Calls are interleaved (ours, then quest, for each query) after an untimed warm-up pass, so that
# caches and machine noise fall on both alike. The script prints the time per query of each and
# the ratio ours/quest (aim: at most 1.0), and how much of ours is the service's own search time.
#
# Indexing is compared with Xapian's omindex (Debian package xapian-omega) on the same pages:
# wall time, peak memory and the size of the finished index of each, and the ratios ours/omindex
# (aim: size at most 1). Measured when the corpus is made; a kept corpus shows its figures again.
#
# usage: bench/searchd_bench.sh [BUILD_DIR] [--queries N] [--pages N] [--keep DIR]
#   BUILD_DIR  an already built tree (default ./build); nothing is built here
#   --keep     build the corpus and index in DIR and leave them (reused when already there)
set -euo pipefail

build=./build
queries=1000
pages=10000
keep=
while (($#)); do
  case $1 in
    --queries) queries=$2; shift 2 ;;
    --pages) pages=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    -*) echo "searchd_bench.sh: unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
searchd=$build/src/trawlix-searchd
client=$build/bench/searchd_query
for program in "$searchd" "$client"; do
  [[ -x $program ]] || { echo "searchd_bench.sh: $program is missing; build the tree first" >&2; exit 1; }
done
command -v quest >/dev/null || { echo "searchd_bench.sh: quest is missing (Debian package xapian-tools)" >&2; exit 1; }
command -v omindex >/dev/null || { echo "searchd_bench.sh: omindex is missing (Debian package xapian-omega)" >&2; exit 1; }

if [[ -n $keep ]]; then
  work=$keep
  mkdir -p "$work"
else
  work=$(mktemp -d)
fi
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
  [[ -n $keep ]] || rm -rf "$work"
}
trap cleanup EXIT

if [[ ! -f $work/queries.txt || ! -d $work/db ]]; then
  echo "generating $pages pages and $queries queries, and indexing them ..."
  rm -rf "$work/pages" "$work/db"
  /usr/bin/python3 "$here/searchd_corpus.py" "$work" "$pages" "$queries"
  # One after the other on the same pages, each its own wall time and peak memory, then the
  # size of what each left on disk.
  measure() { /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >/dev/null 2>&1; cat "$work/time.txt"; }
  read -r t_ours m_ours < <(measure "$searchd" index --db "$work/db" "$work/pages")
  rm -rf "$work/omdb"
  read -r t_om m_om < <(measure omindex --db "$work/omdb" --url / "$work/pages")
  s_ours=$(du -sb "$work/db" | cut -f1)
  s_om=$(du -sb "$work/omdb" | cut -f1)
  rm -rf "$work/omdb"
  awk -v p="$pages" -v to="$t_ours" -v mo="$m_ours" -v so="$s_ours" -v tt="$t_om" -v mt="$m_om" -v st="$s_om" 'BEGIN {
    printf "indexing %d pages, one after the other\n", p
    printf "  ours     (trawlix-searchd index)  %8.1f s  %6.0f MB peak  %6.1f MB index\n", to, mo / 1024, so / 1048576
    printf "  omindex  (Xapian Omega)           %8.1f s  %6.0f MB peak  %6.1f MB index\n", tt, mt / 1024, st / 1048576
    printf "  ratio ours/omindex                time %.3f   size %.3f   (aim: size <= 1)\n", to / tt, so / st
  }' > "$work/indexing.txt"
fi
[[ -f $work/indexing.txt ]] && cat "$work/indexing.txt"
mapfile -t lines < "$work/queries.txt"
lines=("${lines[@]:0:$queries}")

coproc SERVER { exec "$searchd" serve --db "$work/db" --listen 127.0.0.1:0 2>"$work/serve.err"; }
server_pid=$SERVER_PID
read -r -t 10 banner <&"${SERVER[0]}" || { echo "searchd_bench.sh: the service did not start" >&2; exit 1; }
endpoint="${banner#listening on }/search/beta2"
key=benchmark-key

ours() { "$client" "$endpoint" "$key" "$1"; }
theirs() { quest -d "$work/db" -m 10 -o and -- "$1"; }

# Both sides must find the same number of matches for a query, or the comparison is void.
for q in "${lines[@]:0:20}"; do
  got=$(ours "$q") || { echo "searchd_bench.sh: the service failed on '$q'" >&2; exit 1; }
  n_ours=${got%% results*}
  n_quest=$(theirs "$q" | grep -c '^[0-9]*: \[' || true)
  if [[ $n_ours != "$n_quest" ]]; then
    echo "searchd_bench.sh: '$q': the service found $n_ours, quest $n_quest" >&2
    exit 1
  fi
done

# Warm-up: the index in the page cache, both programs in memory.
cat "$work"/db/*.glass >/dev/null
for q in "${lines[@]}"; do ours "$q" >/dev/null; theirs "$q" >/dev/null; done

total_ours=0
total_quest=0
: >"$work/ours.out"
for q in "${lines[@]}"; do
  t0=${EPOCHREALTIME/./}
  ours "$q" >>"$work/ours.out"
  t1=${EPOCHREALTIME/./}
  theirs "$q" >/dev/null
  t2=${EPOCHREALTIME/./}
  total_ours=$((total_ours + t1 - t0))
  total_quest=$((total_quest + t2 - t1))
done

# Where ours goes: the service's own figure for each search (searchTime: matching, reading the
# kept texts, snippets), the rest being the client's process, the loopback exchange and SOAP.
service_us=$(awk '{ for (i = 1; i < NF; i++) if ($i == "in") s += $(i + 1) } END { printf "%d", s * 1e6 }' \
  "$work/ours.out")
n=${#lines[@]}
awk -v a="$total_ours" -v b="$total_quest" -v s="$service_us" -v n="$n" -v p="$pages" 'BEGIN {
  printf "%d queries against a %d-page index, a process per query, interleaved\n", n, p
  printf "  ours   (doGoogleSearch over loopback)  %7.3f ms per query\n", a / n / 1000
  printf "    searchTime, the service alone        %7.3f ms of it\n", s / n / 1000
  printf "    client process, loopback and SOAP    %7.3f ms of it\n", (a - s) / n / 1000
  printf "  quest  (Xapian, same index)            %7.3f ms per query\n", b / n / 1000
  printf "  ratio ours/quest                       %7.3f   (aim <= 1.0)\n", a / b
}'
