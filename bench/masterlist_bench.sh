#!/usr/bin/env bash
# The master list at 10,000 pages: adding them one at a time (each saved as it comes), filling
# every description from 10,000 results, and writing the page of links; our code
# (build/bench/masterlist_bench) against Python's sqlite3 and html modules doing the same steps
# (bench/masterlist_peer.py on /usr/bin/python3), side by side in one run. Each runs RUNS times
# (default 5) in a fresh folder; the script prints the median of each step and the ratio ours/peer.
#
# usage: bench/masterlist_bench.sh [BUILD_DIR] [--runs N] [--rows N]
set -euo pipefail

build=./build
runs=${RUNS:-5}
rows=10000
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --rows) rows=$2; shift 2 ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    -*) echo "masterlist_bench.sh: unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
ours=$(cd "$build" && pwd)/bench/masterlist_bench
peer=$(dirname "$0")/masterlist_peer.py
[[ -x $ours ]] || { echo "masterlist_bench.sh: $ours is missing; build the tree first" >&2; exit 1; }

. "$(dirname "$0")/common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
declare -A samples
for ((i = 0; i < runs; i++)); do
  for side in ours peer; do
    dir=$work/$side$i
    mkdir "$dir"
    if [[ $side == ours ]]; then out=$("$ours" "$dir" "$rows"); else out=$(/usr/bin/python3 "$peer" "$dir" "$rows"); fi
    read -r add describe page <<<"$out"
    samples[$side.add]+="$add "
    samples[$side.describe]+="$describe "
    samples[$side.page]+="$page "
  done
done

printf '%-10s %12s %12s %10s\n' step "ours ms" "peer ms" ours/peer
for step in add describe page; do
  o=$(median "${samples[ours.$step]}")
  p=$(median "${samples[peer.$step]}")
  printf '%-10s %12.2f %12.2f %10.2f\n' "$step" "$o" "$p" "$(ratio "$o" "$p")"
done
