#!/usr/bin/env bash
# Runs the keyring tests of the platform suite against a real Secret Service: GNOME Keyring,
# unlocked, on a private D-Bus session of its own. The bus starts no service on demand, so a
# keyring the tests stop stays stopped. Exits 77 (skipped) when the tools are missing.
# Usage: keyring_session.sh PATH/TO/test_platform
set -uo pipefail

if [ "${1:-}" = "--inside" ]; then
  suite=$2
  printf '%s' "$TRAWLIX_KEYRING_UNLOCK" |
    gnome-keyring-daemon --unlock --components=secrets >/dev/null
  owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep true >/dev/null
  }
  # The daemon takes its name on the bus a moment after it forks.
  for _ in $(seq 300); do owned && break; sleep 0.1; done
  if ! owned; then echo "gnome-keyring-daemon did not come up on the private bus" >&2; exit 1; fi
  "$suite" --gtest_filter='KeyringSession.*:SecretsFolder.*'
  rc=$?
  # The daemon of this session (the tests may have started another one): ended by its id.
  pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
          org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null |
        awk '/uint32/ {print $2}')
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  exit $rc
fi

suite=$1
for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
  if ! command -v "$tool" >/dev/null; then echo "SKIP: $tool is not installed"; exit 77; fi
done
# QtKeychain loads libsecret when it first needs it.
if ! ldconfig -p | grep 'libsecret-1\.so\.0' >/dev/null; then
  echo "SKIP: libsecret is not installed"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work/run</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

# A home of its own, so the keyring files are this run's alone, and no desktop that would make
# QtKeychain look for KWallet instead of the Secret Service.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
export XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION KDE_SESSION_VERSION \
  GNOME_DESKTOP_SESSION_ID
export TRAWLIX_KEYRING_SESSION=1 TRAWLIX_KEYRING_UNLOCK=trawlix-test-unlock
dbus-run-session --config-file="$work/bus.conf" -- bash "$0" --inside "$suite"
