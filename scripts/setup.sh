#!/usr/bin/env bash
# Installs the Debian packages that building, running, testing and benchmarking Trawlix need.
# Only packages that are missing are installed, so a second run is quick and changes nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
  qt6-webengine-dev qt6-webengine-dev-tools
  libcurl4-openssl-dev libgmime-3.0-dev
  libxapian-dev xapian-tools xapian-omega libgumbo-dev zlib1g-dev
  # The web sources' answers: JSON (SearXNG, YaCy) and XML (OpenSearch descriptions, RSS, Atom).
  nlohmann-json3-dev libxml2-dev
  gsoap libgsoap-dev libssl-dev openssl ca-certificates
  libsodium-dev
  # Secrets in the desktop's keyring: QtKeychain reaches the Secret Service through libsecret,
  # which it loads at run time. The keyring tests run a private bus with a real GNOME Keyring.
  qtkeychain-qt6-dev libsecret-1-0 dbus-daemon dbus-bin gnome-keyring
  libsqlite3-dev
  libpcre2-dev
  libgtest-dev libgmock-dev googletest
  xdg-utils xvfb xauth
  openbox xcompmgr xdotool x11-apps x11-utils netpbm
  python3 python3-zeep python3-aiosmtpd python3-jsonschema openssl
  pandoc unrtf
  time
  # The Debian package (cpack computes its dependencies with dpkg-shlibdeps) and the checks of
  # what it installs: the desktop entry, the AppStream data and the systemd units.
  dpkg-dev desktop-file-utils appstream systemd
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
