#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh "$@"
# Windows are drawn offscreen; nothing here needs a display or the network.
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${TRAWLIX_BUILD_DIR:-build}" --output-on-failure --parallel "$(nproc)"
