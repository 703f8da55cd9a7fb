#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The benchmarks are built too, so that a change that breaks them shows here.
bash scripts/build.sh -DTRAWLIX_BENCH=ON "$@"
# Windows are drawn offscreen; nothing here needs a display or the network.
export QT_QPA_PLATFORM=offscreen
# Only a sanitizer build reads these: the browser engine, which is not ours, mismatches a sized
# delete and keeps some memory until exit.
export ASAN_OPTIONS=${ASAN_OPTIONS:-new_delete_type_mismatch=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
# Most tests spend their time waiting on the peers, programs and timers they drive (about half a
# core each), so twice as many run at once as there are cores.
ctest --test-dir "${TRAWLIX_BUILD_DIR:-build}" --output-on-failure --parallel "$((2 * $(nproc)))"
