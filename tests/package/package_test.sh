#!/usr/bin/env bash
# The Debian package as a user gets it: cpack makes it from this build, dpkg -x unpacks it into a
# clean folder, and what it installs is run from there with a fresh home: the program offscreen,
# the user's search service the way its systemd unit starts it, and the installed command line
# searching through that service.
# Usage: package_test.sh BUILD_DIR. Exit status 77 (skipped) without cpack and dpkg's tools.
set -euo pipefail

build=$(cd "$1" && pwd)
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is missing (Debian package dpkg-dev, cmake)"
    exit 77
  fi
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Waits up to $1 seconds for the command after it to succeed.
waitFor() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
# Whether something accepts connections at ADDRESS:PORT.
answers() { (exec 3<>"/dev/tcp/${1%:*}/${1##*:}") 2>/dev/null; }
# Whether the process with this id has ended (a zombie of ours counts as ended).
ended() { ! kill -0 "$1" 2>/dev/null || [ "$(ps -o stat= -p "$1" | cut -c1)" = Z ]; }

# --- The package -------------------------------------------------------------------------------
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB failed"
fi
debs=("$work"/out/trawlix_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no trawlix_*.deb"
deb=${debs[0]}
echo "package: $(basename "$deb")"

# Its dependencies come from the libraries the programs link, with versions, including the
# browser engine's helper process (which no program links) that Qt WebEngine's own brings.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in 'libc6 \(>= ' 'libqt6webenginecore6 \(>= ' 'libqt6webenginecore6-bin' \
               'libqt6widgets6' 'libxapian[0-9]+ \(>= ' 'libsodium[0-9]+ \(>= ' 'libgsoap-' \
               'libsqlite3-0' 'libgmime-3'; do
  grep -Eq "(^|, )$package" <<<"$depends" || fail "Depends lacks $package"
done

root=$work/root
dpkg -x "$deb" "$root"
for program in usr/bin/trawlix usr/bin/trawlix-cli usr/bin/trawlix-searchd \
               usr/lib/trawlix/trawlix-searchd-user; do
  [ -x "$root/$program" ] || fail "$program is not in the package or not executable"
done
for file in usr/lib/trawlix/trawlix-archive.so usr/lib/trawlix/trawlix-mail.so \
            usr/share/applications/trawlix.desktop usr/share/icons/hicolor/scalable/apps/trawlix.svg \
            usr/share/metainfo/io.github.trawlix.Trawlix.metainfo.xml \
            usr/lib/systemd/user/trawlix-searchd.service \
            usr/lib/systemd/system/trawlix-group-searchd.service usr/lib/sysusers.d/trawlix.conf \
            usr/share/doc/trawlix/examples/group-searchd.conf usr/share/doc/trawlix/copyright \
            usr/share/trawlix/CommonWords.txt; do
  [ -f "$root/$file" ] || fail "$file is not in the package"
done
if compgen -G "$root/usr/bin/*.so" >/dev/null; then fail "modules lie in usr/bin"; fi
# The units name the installed programs, not a staging folder.
grep -qx 'ExecStart=/usr/lib/trawlix/trawlix-searchd-user' \
  "$root/usr/lib/systemd/user/trawlix-searchd.service" || fail "the user unit names another program"
grep -q '^ExecStart=/usr/bin/trawlix-searchd serve ' \
  "$root/usr/lib/systemd/system/trawlix-group-searchd.service" ||
  fail "the group's unit names another program"
grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/trawlix.svg" || fail "the icon is no SVG"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/trawlix.desktop" ||
    fail "desktop-file-validate refuses the desktop entry"
else
  echo "note: desktop-file-validate is missing; the desktop entry is not validated"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.trawlix.Trawlix.metainfo.xml" ||
    fail "appstreamcli refuses the metainfo file"
else
  echo "note: appstreamcli is missing; the metainfo file is not validated"
fi

# --- The installed program, offscreen with a fresh home ------------------------------------------
# Runs the installed program with HOME=$1 until its database is made (past finding or starting
# the user's search service, which comes first) and the check $2 holds, checks that it stays up,
# and ends it with SIGTERM, which it takes as its window's close box: it exits with status 0.
# The address of its own search service, if it started one, is left in $service.
runProgram() {
  local home=$1 ready=$2 program status
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME="$home" QT_QPA_PLATFORM=offscreen \
    "$root/usr/bin/trawlix" >"$work/program.log" 2>&1 &
  program=$!
  pids+=("$program")
  up() { ended "$program" || { [ -f "$home/.local/share/trawlix/trawlix.db" ] && eval "$ready"; }; }
  waitFor 90 up || { cat "$work/program.log" >&2; fail "the program never came up"; }
  # It stays up: still running three seconds later.
  if ended "$program" || timeout 3 tail --pid="$program" -f /dev/null; then
    status=0
    wait "$program" || status=$?
    cat "$work/program.log" >&2
    fail "the installed program ended on its own, with status $status"
  fi
  service=$(head -n 1 "$record" 2>/dev/null || true)
  kill -TERM "$program"
  waitFor 20 ended "$program" || fail "the program is still running 20 s after SIGTERM"
  status=0
  wait "$program" || status=$?
  echo "the program ended with status $status on SIGTERM"
  [ "$status" = 0 ] || {
    cat "$work/program.log" >&2
    fail "the program ended with status $status on SIGTERM"
  }
}

# Alone, it starts its own search service (not seeding the system's documentation: only the start
# is looked at), found beside it in usr/bin, which goes when the program ends.
home=$work/program-home
mkdir -p "$home/.config/trawlix"
printf '[SearchService]\nSeed=\n' >"$home/.config/trawlix/trawlix.ini"
record=$home/.local/share/trawlix/searchd/searchd.address
runProgram "$home" '[ -s "$record" ] && answers "$(head -n 1 "$record")"'
echo "the program's service answered at $service"
waitFor 10 eval '! answers "$service"' || fail "the program's search service outlived it"
[ ! -e "$record" ] || fail "the program left the record of the service it stopped"

# --- The user's own service as its systemd unit starts it, and a search through it --------------
home=$work/user-home
data=$home/.local/share/trawlix/searchd
mkdir -p "$work/pages"
printf '<html><head><title>Packaged page</title></head><body><p>The zanzibarquokka lives here.</p></body></html>\n' \
  >"$work/pages/quokka.html"
# The unit's own start command, run here without the background seed and asked for a port that
# something else holds (another account's service, say): it takes a free one, as the program does,
# and records where.
unit=$root/usr/lib/systemd/user/trawlix-searchd.service
start=$(sed -n 's/^ExecStart=//p' "$unit")
grep -q '^Environment=TRAWLIX_SEARCHD_LISTEN=127.0.0.1:47613$' "$unit" ||
  fail "the user unit does not listen where the program looks"
userEnv=(env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME="$home")
"${userEnv[@]}" "$root/usr/bin/trawlix-searchd" index --db "$data/index" "$work/pages" \
  >"$work/index.log" 2>&1 || { cat "$work/index.log" >&2; fail "the installed indexer failed"; }
"$root/usr/bin/trawlix-searchd" serve --db "$work/stranger-index" --listen 127.0.0.1:0 \
  >"$work/stranger.out" 2>"$work/stranger.err" &
stranger=$!
pids+=("$stranger")
waitFor 30 eval 'grep -q "^listening on http://" "$work/stranger.out" || ended "$stranger"'
taken=$(sed -n 's|^listening on http://||p' "$work/stranger.out")
[ -n "$taken" ] || { cat "$work/stranger.err" >&2; fail "the service holding a port did not start"; }
"${userEnv[@]}" TRAWLIX_SEARCHD_LISTEN="$taken" TRAWLIX_SEARCHD_SEED= "$root$start" \
  >"$work/service.log" 2>&1 &
unitService=$!
pids+=("$unitService")
record=$data/searchd.address
waitFor 30 eval '[ -s "$record" ] || ended "$unitService"' && [ -s "$record" ] ||
  { cat "$work/service.log" >&2; fail "the unit's service recorded no address"; }
service=$(head -n 1 "$record")
echo "the unit's service answers at $service ($taken was taken)"
[ "$service" != "$taken" ] || fail "the record names the port something else holds"
[ "$(stat -c %a "$data/searchd.secret")" = 600 ] || fail "the secret is readable by others"

"${userEnv[@]}" "$root/usr/bin/trawlix-cli" search zanzibarquokka >"$work/search.out" \
  2>"$work/search.err" || { cat "$work/search.err" >&2; fail "trawlix-cli search failed"; }
grep -q 'quokka.html' "$work/search.out" || {
  cat "$work/search.out" "$work/search.err" >&2
  fail "the search did not find the indexed page"
}
# It searched through the unit's service, not one of its own: that would have logged to
# searchd.log and taken the record with it when it stopped.
[ "$(head -n 1 "$record")" = "$service" ] || fail "the record no longer names the unit's service"
[ ! -e "$data/searchd.log" ] || fail "trawlix-cli started a service of its own"

# The network module, from usr/lib/trawlix: the service's guide saved as a web archive.
"${userEnv[@]}" "$root/usr/bin/trawlix-cli" mht "http://$service/pub/trawlix/Trawlix.htm" \
  "$work/guide.mht" 2>"$work/mht.err" || { cat "$work/mht.err" >&2; fail "trawlix-cli mht failed"; }
grep -q 'multipart/related' "$work/guide.mht" || fail "the saved guide is no web archive"

# The program uses the running service too, and leaves it running when it ends.
runProgram "$home" true
[ ! -e "$data/searchd.log" ] || fail "the program started a service of its own"
[ "$(head -n 1 "$record")" = "$service" ] || fail "the record no longer names the unit's service"
answers "$service" || fail "the unit's service went with the program"

kill -TERM "$unitService"
waitFor 20 ended "$unitService" || fail "the unit's service is still running 20 s after SIGTERM"
status=0
wait "$unitService" || status=$?
[ "$status" = 0 ] || { cat "$work/service.log" >&2; fail "the unit's service ended with $status"; }
[ ! -e "$record" ] || fail "the address record outlived the unit's service"
answers "$service" && fail "the unit's search service outlived its starter"
kill -TERM "$stranger"
# --- The group's service as its system unit starts it, with the example settings ---------------
# systemd's own part is left to systemd-analyze (SystemdUnitsVerify); here the command line the
# unit runs, with the state folder in a temporary place and the example's options, must serve.
unit=$root/usr/lib/systemd/system/trawlix-group-searchd.service
start=$(sed -n 's/^ExecStart=//p' "$unit")
state=$work/state
mkdir -p "$state/trawlix-group"
(
  # The example's settings, as systemd reads them; only the place of the folders changes here.
  set -a
  # shellcheck source=/dev/null
  . "$root/usr/share/doc/trawlix/examples/group-searchd.conf"
  set +a
  TRAWLIX_LISTEN=127.0.0.1:0
  TRAWLIX_OPTIONS=${TRAWLIX_OPTIONS//\/srv\/trawlix\/pages/$work/pages}
  # As systemd expands it: %S is the state root, $VAR splits at blanks, ${VAR} is one word.
  start=${start//%S/$state}
  eval "set -- $start"
  exec "$root$1" "${@:2}"
) >"$work/group.out" 2>"$work/group.err" &
group=$!
pids+=("$group")
listening() { grep -q '^listening on http://' "$work/group.out" || ended "$group"; }
waitFor 30 listening && ! ended "$group" ||
  { cat "$work/group.err" >&2; fail "the group's service does not start with the example settings"; }
groupService=$(sed -n 's|^listening on http://||p' "$work/group.out")
echo "the group's service answers at $groupService"
answers "$groupService" || fail "the group's service does not answer"
# A member searches with a key the operator gave out, as the README says; the example's folder
# is indexed in the background, so the page is looked for until it is there.
"$root/usr/bin/trawlix-searchd" keys add --keys "$state/trawlix-group/keys" >"$work/member.key" ||
  fail "trawlix-searchd keys add failed"
memberSearch() {
  "${userEnv[@]}" "$root/usr/bin/trawlix-cli" search --endpoint "http://$groupService/search/beta2" \
    --key-file "$1" zanzibarquokka >"$work/group-search.out" 2>"$work/group-search.err"
}
found() { memberSearch "$work/member.key" && grep -q 'quokka.html' "$work/group-search.out"; }
waitFor 30 found || {
  cat "$work/group-search.out" "$work/group-search.err" >&2
  fail "a member's search never found the page of the example's folder"
}
echo "not-a-key-of-ours" >"$work/stranger.key"
if memberSearch "$work/stranger.key"; then fail "the group's service answered a key it never gave"; fi
grep -q 'Invalid authorization key' "$work/group-search.err" || {
  cat "$work/group-search.err" >&2
  fail "a key the operator never gave failed for another reason"
}
kill -TERM "$group"
waitFor 20 ended "$group" || fail "the group's service is still running 20 s after SIGTERM"
status=0
wait "$group" || status=$?
[ "$status" = 0 ] || { cat "$work/group.err" >&2; fail "the group's service ended with $status"; }
[ -d "$state/trawlix-group/index" ] || fail "the group's index is not in its state folder"
echo "package test passed"
