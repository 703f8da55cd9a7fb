#!/usr/bin/env bash
# The test loop's build: one suite's test files compiled the way the test build compiles them
# (unoptimised, in batches of files, TRAWLIX_QUICK_TESTS=ON) and one at a time at the build type's
# -O2 (TRAWLIX_QUICK_TESTS=OFF), side by side; or, given a library's target name, that library's
# files in batches (TRAWLIX_BATCHES=ON) and one at a time (OFF).
# Each side gets a fresh build tree of its own; what the objects wait for (generated headers, moc)
# is built first and not timed, so that only the suite's own compiling is measured. The sides run
# RUNS times each (default 2), interleaved, from clean objects; the script prints the median wall
# and CPU seconds of each and the ratios quick/plain.
#
# usage: bench/test_build_bench.sh [SUITE | LIBRARY] [--runs N]
#   SUITE    search (default), text, web, platform, app, ui, searchd or hostile
#   LIBRARY  a library of the program or the service: trawlix_gui, trawlix_platform,
#            trawlix_searchd_lib, ...
set -euo pipefail
. "$(dirname "$0")/common.sh"

suite=search
runs=${RUNS:-2}
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    -*) echo "test_build_bench.sh: unknown option $1" >&2; exit 2 ;;
    *) suite=$1; shift ;;
  esac
done
source_dir=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A library's objects lie under its own folder's build folder; a suite's under tests/.
if [[ $suite == trawlix_* ]]; then
  target=$suite
  folder='\(src\|tools/searchd\)'
  files="a library"
else
  target=test_$suite
  folder=tests
  files="$(ls "$source_dir/tests/$suite"/*.cpp | wc -l) test files"
fi

declare -A objects
for side in quick plain; do
  option=ON
  [[ $side == plain ]] && option=OFF
  cmake -S "$source_dir" -B "$work/$side" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTRAWLIX_QUICK_TESTS=$option -DTRAWLIX_BATCHES=$option >"$work/$side.configure.log" 2>&1 ||
    { echo "test_build_bench.sh: configuring $side failed (see above)" >&2; cat "$work/$side.configure.log" >&2; exit 1; }
  objects[$side]=$(ninja -C "$work/$side" -t targets all |
                   sed -n "s#^\($folder/CMakeFiles/$target\.dir/[^:]*\.o\): .*#\1#p" | tr '\n' ' ')
  [[ -n ${objects[$side]} ]] || { echo "test_build_bench.sh: no suite named $suite" >&2; exit 2; }
  ninja -C "$work/$side" "cmake_object_order_depends_target_$target" >/dev/null
done

# One build of the suite's objects from clean; prints "WALL CPU".
build_once() {
  local side=$1
  # shellcheck disable=SC2086
  (cd "$work/$side" && rm -f ${objects[$side]})
  local timing
  # shellcheck disable=SC2086
  timing=$( { /usr/bin/time -f "%e %U %S" ninja -C "$work/$side" -j "$jobs" ${objects[$side]} >/dev/null; } 2>&1 | tail -1)
  awk '{printf "%.2f %.2f\n", $1, $2 + $3}' <<<"$timing"
}

declare -A wall cpu
for ((i = 0; i < runs; i++)); do
  for side in quick plain; do
    read -r w c < <(build_once "$side")
    wall[$side]+="$w "
    cpu[$side]+="$c "
  done
done

echo "$target: $files, $jobs jobs, $runs runs each"
echo "quick: $(wc -w <<<"${objects[quick]}") objects; plain: $(wc -w <<<"${objects[plain]}") objects"
for side in quick plain; do
  printf '%-6s wall %7.2f s   cpu %7.2f s\n' "$side" \
    "$(median "${wall[$side]}")" "$(median "${cpu[$side]}")"
done
printf 'quick/plain wall %.2f cpu %.2f\n' \
  "$(ratio "$(median "${wall[quick]}")" "$(median "${wall[plain]}")")" \
  "$(ratio "$(median "${cpu[quick]}")" "$(median "${cpu[plain]}")")"
