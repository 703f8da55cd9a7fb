#!/usr/bin/env bash
# Reading RTF: our reader (bench/rtf_text, the whole document into a Qt text document, its text
# printed) against Debian's unrtf (unrtf --text), side by side in one run, on
#
#   document   a formatted document of about 10 MB: font and colour tables, bold, italic and
#              coloured runs in groups, \'hh and \uN characters, paragraphs, a picture
#   nested N   N groups nested in one another around one word, for N = 100,000 and 400,000:
#              our time must grow with N, not with its square (ratio near 4)
#
# Each command runs RUNS times (default 5), alternating, after one checked run; the script prints
# the median wall time of each, the peak memory of one more run, and the ratios. Then two large
# inputs run once each under GNU time (wall time and peak memory):
#
#   paragraphs  "a\par" repeated, 16 MB: a paragraph every six bytes; beside ours and unrtf the
#               floor, Qt's own setPlainText of the same paragraphs (rtf_text --plain)
#   fonts       a font table of 55 MB (some 2.3 million fonts), then one word
#
# unrtf gets at most --peer-seconds (default 120) on each large input.
#
# usage: bench/rtf_bench.sh [BUILD_DIR] [--runs N] [--no-large] [--peer-seconds N]
#   BUILD_DIR  an already built tree (default ./build); nothing is built here
set -euo pipefail
. "$(dirname "$0")/common.sh"

build=./build
runs=${RUNS:-5}
large=1
peer_seconds=120
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --no-large) large=0; shift ;;
    --peer-seconds) peer_seconds=$2; shift 2 ;;
    -h|--help) sed -n '2,25p' "$0"; exit 0 ;;
    -*) echo "rtf_bench.sh: unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
build=$(cd "$build" && pwd)
ours=$build/bench/rtf_text
[[ -x $ours ]] || { echo "rtf_bench.sh: $ours is missing; build the tree first" >&2; exit 1; }
command -v unrtf >/dev/null || { echo "rtf_bench.sh: unrtf is missing: run scripts/setup.sh" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "rtf_bench.sh: GNU time (/usr/bin/time) is missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
state = 12345
def rnd(n):
    global state
    state = (state * 1103515245 + 12345) % 2**31
    return (state >> 8) % n
words = "notes research caf\\'e9 na\\'efve \\u8364? price data index web the of and to".split()
head = ("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}{\\f1\\froman Times;}}\n"
        "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\n"
        "{\\*\\generator bench}{\\info{\\title Benchmark}}\n")
parts, size = [head], len(head)
while size < 10 * 1000 * 1000:
    out = ["\\pard\\f0\\fs24 "]
    for _ in range(10 + rnd(30)):
        r, w = rnd(10), words[rnd(len(words))]
        out.append({0: "{\\b %s} ", 1: "{\\i %s} ", 2: "{\\cf1 %s} ", 3: "{\\f1\\fs28 %s} "}.get(r, "%s ") % w)
    if rnd(50) == 0:
        out.append("{\\pict\\pngblip " + "89504e470d0a1a0a" * 64 + "}")
    out.append("\\par\n")
    text = "".join(out)
    parts.append(text)
    size += len(text)
parts.append("}\n")
open(work + "/document.rtf", "w").write("".join(parts))
for n in (100000, 400000):
    open("%s/nested%d.rtf" % (work, n), "w").write("{\\rtf1 " + "{" * n + "x" + "}" * n + "}")
count = 16 * 1000 * 1000 // 6
open(work + "/paragraphs.rtf", "w").write("{\\rtf1\\ansi\n" + "a\\par\n" * count + "}")
open(work + "/paragraphs.txt", "w").write("a\n" * count)
with open(work + "/fonts.rtf", "w") as f:
    f.write("{\\rtf1\\ansi{\\fonttbl")
    size, n, chunk = 0, 0, []
    while size < 55 * 1000 * 1000:
        entry = "{\\f%d\\fnil\\fcharset0 Font %d;}" % (n, n)
        chunk.append(entry)
        size += len(entry)
        n += 1
        if len(chunk) == 10000:
            f.write("".join(chunk))
            chunk = []
    f.write("".join(chunk) + "}\n\\f7 fonts\\par}")
PY

declare -A command
command[ours]="${ours@Q}"
command[unrtf]="unrtf --text"
inputs=(document nested100000 nested400000)

# unrtf writes every picture it meets as a file into the current folder: keep them in the work
# folder, which goes at the end.
cd "$work"
declare -A samples ok
for input in "${inputs[@]}"; do
  for name in ours unrtf; do
    if eval "${command[$name]} $work/$input.rtf" >"$work/out" 2>/dev/null && [[ -s $work/out ]]; then
      ok[$name,$input]=1
    else
      echo "  ($name fails on $input: left out)"
    fi
  done
done
for ((run = 0; run < runs; run++)); do
  for input in "${inputs[@]}"; do
    for name in ours unrtf; do
      [[ -n ${ok[$name,$input]:-} ]] || continue
      us=$(time_us "${command[$name]} $work/$input.rtf") || { echo "rtf_bench.sh: $name failed on $input" >&2; exit 1; }
      samples[$name,$input]+="$us "
    done
  done
done

declare -A median
echo "reading RTF, $runs runs each, median wall time, peak memory of one run (document: $(($(stat -c %s "$work/document.rtf") / 1000)) kB)"
for input in "${inputs[@]}"; do
  for name in ours unrtf; do
    [[ -n ${ok[$name,$input]:-} ]] || continue
    median[$name,$input]=$(median_ms "${samples[$name,$input]}")
    read -r _ kb < <(time_peak "${command[$name]} $work/$input.rtf") || kb=0
    printf '  %-13s %-6s %9s ms %8s MB peak\n' "$input" "$name" "${median[$name,$input]}" "$(mb "$kb")"
  done
done
if [[ -n ${ok[unrtf,document]:-} ]]; then
  awk -v a="${median[ours,document]}" -v b="${median[unrtf,document]}" \
    'BEGIN { printf "  %-24s %6.3f   (aim <= 1)\n", "document ours/unrtf", a / b }'
fi
awk -v a="${median[ours,nested400000]}" -v b="${median[ours,nested100000]}" \
  'BEGIN { printf "  %-24s %6.3f   (linear: near 4)\n", "ours nested 400k/100k", a / b }'

((large)) || exit 0
# The large inputs: one run of each command, checked for some output, under GNU time.
command[floor]="${ours@Q} --plain"
echo "large inputs, one run each: wall time, peak memory"
for input in paragraphs fonts; do
  file=$work/$input.rtf
  bytes=$(stat -c %s "$file")
  echo "  $input ($((bytes / 1000)) kB)"
  names=(ours unrtf)
  [[ $input == paragraphs ]] && names+=(floor)
  declare -A took=() peak=()
  for name in "${names[@]}"; do
    run="${command[$name]} $file"
    [[ $name == floor ]] && run="${command[$name]} $work/$input.txt"
    [[ $name == unrtf ]] && run="timeout $peer_seconds $run"
    if read -r us kb < <(time_peak "$run" /dev/null "$work/out") && [[ -s $work/out ]]; then
      took[$name]=$us
      peak[$name]=$kb
      awk -v n="$name" -v us="$us" -v kb="$kb" -v b="$bytes" \
        'BEGIN { printf "    %-6s %9.0f ms %8.1f MB peak  (%.1f s per 10 MB, peak %.2f x the input)\n",
                        n, us / 1000, kb / 1024, us / 1e6 * 1e7 / b, kb * 1024 / b }'
    else
      echo "    $name: failed or gave no answer within its time: left out"
    fi
  done
  for peer in unrtf floor; do
    [[ -n ${took[ours]:-} && -n ${took[$peer]:-} ]] || continue
    awk -v p="$peer" -v a="${took[ours]}" -v b="${took[$peer]}" -v m="${peak[ours]}" -v q="${peak[$peer]}" \
      'BEGIN { printf "    ours/%-5s time %.3f, peak %.3f\n", p, a / b, m / q }'
  done
done
