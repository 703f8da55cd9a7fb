#!/usr/bin/env bash
# Recording visits while browsing: 10,000 visits of distinct pages, each saved as it comes, by our
# URL history (build/bench/history_bench) against Python's sqlite3 doing the same upserts on the
# same table (bench/history_peer.py on /usr/bin/python3), side by side in one run. Each runs RUNS
# times (default 5) in a fresh folder; the script prints the median total, the median slowest
# single visit (what a page load could feel), and the ratio ours/peer.
#
# usage: bench/history_bench.sh [BUILD_DIR] [--runs N] [--visits N]
set -euo pipefail

build=./build
runs=${RUNS:-5}
visits=10000
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --visits) visits=$2; shift 2 ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    -*) echo "history_bench.sh: unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
ours=$(cd "$build" && pwd)/bench/history_bench
peer=$(dirname "$0")/history_peer.py
[[ -x $ours ]] || { echo "history_bench.sh: $ours is missing; build the tree first" >&2; exit 1; }

. "$(dirname "$0")/common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
declare -A samples
for ((i = 0; i < runs; i++)); do
  for side in ours peer; do
    dir=$work/$side$i
    mkdir "$dir"
    if [[ $side == ours ]]; then out=$("$ours" "$dir" "$visits"); else out=$(/usr/bin/python3 "$peer" "$dir" "$visits"); fi
    read -r total slowest <<<"$out"
    samples[$side.total]+="$total "
    samples[$side.slowest]+="$slowest "
  done
done

printf '%-22s %12s %12s %10s\n' "$visits visits" ours peer ours/peer
for what in total slowest; do
  o=$(median "${samples[ours.$what]}")
  p=$(median "${samples[peer.$what]}")
  unit=$([[ $what == total ]] && echo "ms" || echo "us (one visit)")
  printf '%-22s %12.2f %12.2f %10.2f\n' "$what $unit" "$o" "$p" "$(ratio "$o" "$p")"
done
