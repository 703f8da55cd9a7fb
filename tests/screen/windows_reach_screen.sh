#!/usr/bin/env bash
# Windows opened after start-up reach the screen: the real program under Xvfb with the openbox
# window manager and no compositor, a fresh HOME, a menu, the URL history window and a question
# over it opened the way a user opens them, and the screen read back with `xwd -root` (what the
# screen shows, not what each window holds). The offscreen platform of the other suites cannot
# see this.
#
# usage: windows_reach_screen.sh PROGRAM [SHOT_FOLDER]
# Exits 77 (skipped) when Xvfb, openbox, xdotool, xwd or xwdtopnm is missing.
set -euo pipefail
program=$1
shots=${2:-}

for tool in Xvfb openbox xdotool xwd xwdtopnm xwininfo python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own: Xvfb picks a free number and writes it to descriptor 3.
: >"$work/display"
Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp 3>>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
number=
for _ in $(seq 1 80); do
  number=$(tr -dc 0-9 <"$work/display")
  [[ -n $number ]] && break
  sleep 0.25
done
[[ -n $number ]] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$number
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CACHE_HOME=$work/home/.cache
unset QT_QPA_PLATFORM QT_QUICK_BACKEND
mkdir -p "$XDG_CONFIG_HOME/trawlix"
# No search service and no index build: only the windows matter here.
printf '[SearchService]\nAutoStart=false\n' >"$XDG_CONFIG_HOME/trawlix/trawlix.ini"

"$program" >"$work/program.log" 2>&1 &
pids+=($!)

# Waits up to $2 seconds for a mapped window whose name matches $1 and prints its id.
wait_window() {
  local id
  for _ in $(seq 1 $(($2 * 4))); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    if [[ -n $id ]]; then echo "$id"; return 0; fi
    sleep 0.25
  done
  return 1
}

# The share of an area of the screen, as `xwd -root` reads it, that is black. A window that never
# reached the screen is black all over under this window manager.
black_share() {  # x y width height [shot-name]
  xwd -root -silent | xwdtopnm 2>/dev/null >"$work/screen.ppm"
  [[ -n $shots && -n ${5:-} ]] && cp "$work/screen.ppm" "$shots/$5.ppm"
  python3 - "$work/screen.ppm" "$@" <<'EOF'
import sys
path, x, y, w, h = sys.argv[1], *map(int, sys.argv[2:6])
data = open(path, 'rb').read()
fields, at = [], 0
while len(fields) < 4:  # P6 header: magic, width, height, maxval
    while data[at:at + 1].isspace(): at += 1
    if data[at:at + 1] == b'#':
        at = data.index(b'\n', at); continue
    end = at
    while not data[end:end + 1].isspace(): end += 1
    fields.append(data[at:end]); at = end
pixels = data[at + 1:]
width = int(fields[1])
size = 2 if int(fields[3]) > 255 else 1  # bytes a sample; the high byte comes first
pixel = 3 * size
black = total = 0
for row in range(y, y + h):
    line = pixels[(row * width + x) * pixel:(row * width + x + w) * pixel]
    for i in range(0, len(line), pixel):
        total += 1
        black += all(line[i + c * size] < 16 for c in range(3))
print(f"{black / max(total, 1):.3f}")
EOF
}

# Where a window's inside is on the screen: x y width height.
area_of() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}

# First start may ask for the access key (and then note that a key is being made); then any box
# shown when the main window first becomes active.
if prompt=$(wait_window '^Google Key$' 20); then
  xdotool windowactivate --sync "$prompt" 2>/dev/null || true
  xdotool type --delay 20 'a-key-of-my-own'
  xdotool key Return
fi
main=$(wait_window "Trawlix 3" 60) || { echo "FAIL: no main window"; exit 1; }
for _ in 1 2 3 4; do
  box=$(wait_window '^Trawlix$' 3) || break
  read -r bx by bw bh < <(area_of "$box")
  share=$(black_share "$bx" "$by" "$bw" "$bh" message-box)
  echo "message box at $bx,$by ${bw}x$bh: black share $share"
  awk -v s="$share" 'BEGIN{exit !(s > 0.5)}' && { echo "FAIL: a message box is black on screen"; exit 1; }
  xdotool windowactivate --sync "$box" 2>/dev/null || true
  xdotool key Return
  sleep 0.5
done

xdotool windowactivate --sync "$main" 2>/dev/null || true
read -r mx my mw mh < <(area_of "$main")

# A menu: File on the menu bar, at its top left.
xdotool mousemove $((mx + 16)) $((my + 9)) click 1
sleep 1
menu_area=$(python3 - "$mx" "$my" <<'EOF'
import re, subprocess, sys
mx, my = map(int, sys.argv[1:3])
tree = subprocess.run(['xwininfo', '-root', '-tree'], capture_output=True, text=True).stdout
# The popup is a top-level window just under the menu bar, taller than a line.
for line in tree.splitlines():
    m = re.search(r'\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)', line)
    if not m or line.startswith('        '): continue
    w, h, ax, ay = int(m[1]), int(m[2]), int(m[5]), int(m[6])
    if abs(ax - mx) < 40 and my < ay < my + 60 and 60 < w < 600 and 40 < h < 600:
        print(ax, ay, w, h); break
EOF
)
[[ -n $menu_area ]] || { echo "FAIL: the File menu did not open"; exit 1; }
read -r ux uy uw uh <<<"$menu_area"
share=$(black_share "$ux" "$uy" "$uw" "$uh" menu)
echo "menu at $ux,$uy ${uw}x$uh: black share $share"
awk -v s="$share" 'BEGIN{exit !(s > 0.5)}' && { echo "FAIL: the menu is black on screen"; exit 1; }

# A tool window: from the open menu, across to Window and up to its last item, URL History.
xdotool key Right Right Up Return
history=$(wait_window 'URL History' 20) || { echo "FAIL: the URL history window did not open"; exit 1; }
sleep 1
read -r hx hy hw hh < <(area_of "$history")
share=$(black_share "$hx" "$hy" "$hw" "$hh" history)
echo "URL history at $hx,$hy ${hw}x$hh: black share $share"
awk -v s="$share" 'BEGIN{exit !(s > 0.5)}' && { echo "FAIL: the URL history window is black on screen"; exit 1; }
# A box that lies wholly inside a plain window (one without a web view): "Show URL History", then
# "Clear Url History", which asks first. The buttons sit at the bottom left of the window.
xdotool mousemove $((hx + 73)) $((hy + hh - 21)) click 1
sleep 1
xdotool mousemove $((hx + 197)) $((hy + hh - 21)) click 1
question=$(wait_window '^Trawlix$' 10) || { echo "FAIL: Clear Url History did not ask"; exit 1; }
sleep 1
read -r qx qy qw qh < <(area_of "$question")
share=$(black_share "$qx" "$qy" "$qw" "$qh" question)
echo "question over the URL history at $qx,$qy ${qw}x$qh: black share $share"
awk -v s="$share" 'BEGIN{exit !(s > 0.5)}' && { echo "FAIL: a box over a tool window is black on screen"; exit 1; }
xdotool key Escape
echo "PASS: message boxes, a menu and a tool window reached the screen"
