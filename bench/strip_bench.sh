#!/usr/bin/env bash
# Tag stripping of a 10 MB HTML page: our StripHTMLTags through "trawlix-cli strip-html" against
# sed removing tags with a regular expression, side by side in one run:
#
#   ours   trawlix-cli strip-html < page > out
#   sed    sed -e 's/<[^>]*>//g' < page > out      (LC_ALL=C: byte-wise, like ours)
#
# The page is generated the same every time: nested markup with attributes, text with entities,
# indentation and line breaks. Each command runs RUNS times (default 9), alternating, after one
# checked warm-up run and a check of our output against the rules; the script prints the median
# wall time of each, the peak memory of one more run, and the ratio ours/sed.
#
# Then hostile pages of 20 MB each (a run of "&", of "&am", of ">", a tag never closed, blanks,
# short CR LF lines, markup without a line break) run once with each command under GNU time:
# wall time and peak memory side by side (sed gets at most --peer-seconds, default 60, each).
#
# usage: bench/strip_bench.sh [BUILD_DIR] [--runs N] [--megabytes N] [--no-hostile] [--peer-seconds N]
#   BUILD_DIR  an already built tree (default ./build); nothing is built here
set -euo pipefail
. "$(dirname "$0")/common.sh"

build=./build
runs=${RUNS:-9}
megabytes=10
hostile=1
peer_seconds=60
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --megabytes) megabytes=$2; shift 2 ;;
    --no-hostile) hostile=0; shift ;;
    --peer-seconds) peer_seconds=$2; shift 2 ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    -*) echo "strip_bench.sh: unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
build=$(cd "$build" && pwd)
cli=$build/src/trawlix-cli
[[ -x $cli ]] || { echo "strip_bench.sh: $cli is missing; build the tree first" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "strip_bench.sh: GNU time (/usr/bin/time) is missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
page=$work/page.html

# A small linear congruential generator keeps the page identical across runs and Python versions.
/usr/bin/python3 - "$page" "$megabytes" <<'PY'
import sys
path, megabytes = sys.argv[1], int(sys.argv[2])
state = 12345
def rnd(n):
    global state
    state = (state * 1103515245 + 12345) % 2**31
    return (state >> 8) % n
words = ("search results page browser archive the of and to in research query engine snippet "
         "title summary link image caf\u00e9 na\u00efve \u20ac price data index web").split()
entities = ["&amp;", "&lt;", "&gt;", "&quot;", "&nbsp;", "&#169;", "&apos;"]
def sentence():
    out = []
    for _ in range(4 + rnd(14)):
        r = rnd(20)
        if r == 0:
            out.append(entities[rnd(len(entities))])
        elif r == 1:
            out.append('<a href="https://example.test/%s/%d.html" class="res" title="%s">%s</a>'
                       % (words[rnd(len(words))], rnd(100000), words[rnd(len(words))], words[rnd(len(words))]))
        elif r == 2:
            out.append("<b>%s</b>" % words[rnd(len(words))])
        elif r == 3:
            out.append('<span style="color:#%06x">%s</span>' % (rnd(1 << 24), words[rnd(len(words))]))
        else:
            out.append(words[rnd(len(words))])
    return " ".join(out)
parts = ['<!DOCTYPE html>\n<html lang="en">\n<head>\n  <meta charset="utf-8">\n'
         '  <title>Benchmark page &amp; results</title>\n'
         '  <link rel="stylesheet" href="/style.css">\n</head>\n<body>\n']
size = sum(len(p.encode()) for p in parts)
target = megabytes * 1000 * 1000
n = 0
while size < target:
    n += 1
    block = ['  <div class="result" id="r%d" data-rank="%d">\n' % (n, n),
             '    <h3><a href="https://example.test/page%d">%s</a></h3>\n' % (n, sentence()),
             '    <p class="snippet">\n      %s\n      %s<br>\n      %s\n    </p>\n'
             % (sentence(), sentence(), sentence()),
             '    <img src="/img/%d.png" alt="%s" width="%d" height="%d">\r\n'
             % (n, words[rnd(len(words))], rnd(640), rnd(480)),
             '  </div>\n']
    text = "".join(block)
    parts.append(text)
    size += len(text.encode())
parts.append("</body>\n</html>\n")
with open(path, "w", encoding="utf-8", newline="") as f:
    f.write("".join(parts))
PY

declare -A command
command[ours]="${cli@Q} strip-html"
command[sed]="LC_ALL=C sed -e 's/<[^>]*>//g'"
names=(ours sed)

for name in "${names[@]}"; do
  if ! eval "${command[$name]}" <"$page" >"$work/$name.out" 2>"$work/$name.err" || [[ ! -s $work/$name.out ]]; then
    echo "strip_bench.sh: $name failed: $(head -c 300 "$work/$name.err")" >&2
    exit 1
  fi
done

# Our output must follow the rules, not just be there: the page's first megabyte and a few
# telling snippets against the rules written out in Python, byte by byte.
head -c 1000000 "$page" >"$work/check.html"
printf 'the <b>GNU</b> General\r\nPublic  <i>Licence</i> &amp;lt; x > y\n' >"$work/words.html"
for input in "$work/check.html" "$work/words.html"; do
  "$cli" strip-html <"$input" >"$work/check.ours"
  /usr/bin/python3 - "$input" "$work/check.rules" <<'PY'
import sys
text = open(sys.argv[1], "rb").read().split(b"\0")[0]
out = bytearray()
in_tag = False
blanks = b" \t\r\n"
for i, c in enumerate(text):
    n = text[i + 1] if i + 1 < len(text) else None
    if c == ord("<"): in_tag = True; continue
    if c == ord(">"): in_tag = False; continue
    if in_tag: continue
    if c in b"\r\n": c = ord(" ")
    if c in b" \t" and ((n is not None and n in blanks) or (out and out[-1] in b" \t")): continue
    out.append(c)
for entity, byte in ((b"&quot;", b'"'), (b"&apos;", b"'"), (b"&gt;", b">"), (b"&lt;", b"<"),
                     (b"&amp;", b"&")):
    out = out.replace(entity, byte)
open(sys.argv[2], "wb").write(out)
PY
  cmp -s "$work/check.ours" "$work/check.rules" || {
    echo "strip_bench.sh: our output of $(basename "$input") breaks the stripping rules" >&2
    exit 1
  }
done
grep -qx 'the GNU General Public Licence &lt; x y ' "$work/check.ours" || {
  echo "strip_bench.sh: words around tags and line breaks are not kept apart" >&2
  exit 1
}

declare -A samples
for ((run = 0; run < runs; run++)); do
  for name in "${names[@]}"; do
    us=$(time_us "${command[$name]}" "$page" "$work/out") || { echo "strip_bench.sh: $name failed in run $run" >&2; exit 1; }
    samples[$name]+="$us "
  done
done

declare -A median
echo "tag stripping of a $(($(stat -c %s "$page") / 1000)) kB page, $runs runs each, median wall time, peak memory of one run"
for name in "${names[@]}"; do
  median[$name]=$(median_ms "${samples[$name]}")
  read -r _ kb < <(time_peak "${command[$name]}" "$page" /dev/null) || kb=0
  printf '  %-5s %9s ms %8s MB peak\n' "$name" "${median[$name]}" "$(mb "$kb")"
done
awk -v a="${median[ours]}" -v b="${median[sed]}" \
  'BEGIN { printf "  %-9s %6.3f   (aim <= 0.5)\n", "ours/sed", a / b }'

((hostile)) || exit 0
/usr/bin/python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
size = 20 * 1000 * 1000
pages = {"amps": "&", "partial-entities": "&am", "closers": ">", "blanks": " \t ",
         "crlf-lines": "a\r\n", "one-line": '<a href="x">w</a> &amp; '}
for name, unit in pages.items():
    open(f"{work}/{name}.html", "w", newline="").write(unit * (size // len(unit)))
open(f"{work}/never-closed.html", "w").write("text <a " + "x" * (size - 8))
PY
echo "hostile pages of 20 MB, one run each: wall time, peak memory"
for input in amps partial-entities closers never-closed blanks crlf-lines one-line; do
  file=$work/$input.html
  bytes=$(stat -c %s "$file")
  line="  $(printf '%-17s' "$input")"
  for name in "${names[@]}"; do
    run=${command[$name]}
    [[ $name == sed ]] && run="LC_ALL=C timeout $peer_seconds sed -e 's/<[^>]*>//g'"
    if read -r us kb < <(time_peak "$run" "$file" /dev/null); then
      line+=$(awk -v n="$name" -v us="$us" -v kb="$kb" -v b="$bytes" \
        'BEGIN { printf "  %s %7.0f ms %6.1f MB (%.2f s/10 MB, %.2f x)", n, us / 1000, kb / 1024, us / 1e6 * 1e7 / b, kb * 1024 / b }')
    else
      line+="  $name: no answer within ${peer_seconds} s"
    fi
  done
  echo "$line"
done
