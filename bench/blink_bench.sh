#!/usr/bin/env bash
# The busy dot's cost while it blinks beside a browser pane, on an X server without a graphics
# card (Xvfb, where OpenGL is a software rasterizer): the renderer the program picks there against
# Qt Quick's OpenGL path forced on. Prints each process's CPU share of one core (median of the
# runs) and the ratio ours/OpenGL.
#
# usage: bench/blink_bench.sh [BUILD_DIR] [--runs N] [--seconds S]
set -euo pipefail
build=./build
runs=3
seconds=10
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    -*) echo "blink_bench.sh: unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
program=$(cd "$build" && pwd)/bench/blink_cpu
[[ -x $program ]] || { echo "blink_bench.sh: $program is missing; build with -DTRAWLIX_BENCH=ON" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "blink_bench.sh: xvfb-run is missing (Debian package xvfb)" >&2; exit 1; }

run() { env "$@" xvfb-run -a -s "-screen 0 1280x1024x24" "$program" "$seconds" 2>/dev/null | tail -1; }
ours=() gl=()
for ((i = 0; i < runs; i++)); do
  ours+=("$(run QT_QPA_PLATFORM=xcb)")
  gl+=("$(run QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=rhi)")
done
o=$(median "${ours[*]}")
p=$(median "${gl[*]}")
printf 'busy dot blinking for %s s, %s runs each\n' "$seconds" "$runs"
printf '  ours (renderer chosen by the program): %5.1f %% of a core\n' "$(awk -v v="$o" 'BEGIN{print v*100}')"
printf '  OpenGL forced:                         %5.1f %% of a core\n' "$(awk -v v="$p" 'BEGIN{print v*100}')"
printf '  ratio ours/OpenGL: %s\n' "$(ratio "$o" "$p")"
