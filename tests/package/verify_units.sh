#!/usr/bin/env bash
# The systemd units as an installation writes them: `systemd-analyze verify` accepts both without a
# word (it only warns about an unknown or misspelt setting, so any message fails the test), the
# group's service's user can be made from its sysusers.d entry, and that service keeps a low
# exposure under `systemd-analyze security`.
# Usage: verify_units.sh BUILD_DIR CMAKE_COMMAND. Exit status 77 (skipped) without systemd-analyze.
set -euo pipefail

build=$1
cmake=$2
if ! command -v systemd-analyze >/dev/null; then
  echo "skipped: systemd-analyze is missing (Debian package systemd)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Installed for real, since verify checks that the programs the units start are there.
prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }
user=$prefix/lib/systemd/user/trawlix-searchd.service
system=$prefix/lib/systemd/system/trawlix-group-searchd.service
[ -f "$user" ] || fail "the user unit is not installed"
[ -f "$system" ] || fail "the group's unit is not installed"

# The user unit as the user's own manager reads it, which needs a runtime folder.
mkdir -m 700 "$work/runtime"
for scope in user system; do
  unit=$user
  flags=(--user)
  if [ "$scope" = system ]; then
    unit=$system
    flags=()
  fi
  status=0
  XDG_RUNTIME_DIR=$work/runtime systemd-analyze "${flags[@]}" verify --man=no "$unit" \
    >"$work/verify.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ] || [ -s "$work/verify.log" ]; then
    cat "$work/verify.log" >&2
    fail "systemd-analyze verify refuses the $scope unit $(basename "$unit")"
  fi
  echo "verified: $scope unit $(basename "$unit")"
done

# The user the group's service runs as is made from the sysusers.d entry, into an empty system.
if command -v systemd-sysusers >/dev/null; then
  mkdir -p "$work/system/etc"
  sysusers=$prefix/lib/sysusers.d/trawlix.conf
  systemd-sysusers --dry-run --root="$work/system" "$sysusers" >"$work/sysusers.log" 2>&1 ||
    { cat "$work/sysusers.log" >&2; fail "systemd-sysusers refuses $sysusers"; }
  grep -q "Creating user 'trawlix'" "$work/sysusers.log" ||
    { cat "$work/sysusers.log" >&2; fail "$sysusers makes no user trawlix"; }
fi

# The group's service runs with little it could misuse: at most 2.0 on systemd's 0-10 scale.
if ! systemd-analyze security --offline=true --threshold=20 "$system" >"$work/security.log" 2>&1; then
  cat "$work/security.log" >&2
  fail "the group's unit is exposed more than 2.0"
fi
tail -n 1 "$work/security.log"
