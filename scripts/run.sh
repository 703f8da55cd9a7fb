#!/usr/bin/env bash
# Installs what is missing, builds, and starts Trawlix.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
exec "${TRAWLIX_BUILD_DIR:-build}/src/trawlix" "$@"
