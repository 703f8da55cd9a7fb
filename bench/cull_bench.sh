#!/usr/bin/env bash
# Word culling of a 1 MB English-like text against a 500-word common list: the document window's
# culling through "trawlix-cli cull" against the same work done by a classic pipeline, side by
# side in one run, then both on texts of distinct words only (10 and 100 MB) for how time and
# peak memory grow with the text:
#
#   ours   trawlix-cli cull --common common.txt < text > out
#   shell  tr -cs 'A-Za-z{|}' '\n' < text | sort -uf | grep -vixFf common.txt > out   (LC_ALL=C)
#
# The text and the list are generated the same every time (a fixed generator over a Zipf-like
# vocabulary with capitals, digits, punctuation and accented letters). Both outputs are checked
# to hold the same words (letter case aside) before timing. Each command then runs RUNS times
# (default 9), alternating; the script prints the median wall time of each and the ratio
# ours/shell, and the time of ours for a 10 MB text. The distinct-word texts run once each, under
# GNU time: wall time and peak memory of each command, the ratios, our growth from the small text
# to the large one (linear: near 10) and our peak against the size of the text (aim at most 2).
#
# usage: bench/cull_bench.sh [BUILD_DIR] [--runs N] [--megabytes N] [--distinct-megabytes N]
#   BUILD_DIR  an already built tree (default ./build); nothing is built here
#   --distinct-megabytes N  the large distinct-word text (default 100; 0 leaves them out)
set -euo pipefail
. "$(dirname "$0")/common.sh"

build=./build
runs=${RUNS:-9}
megabytes=1
distinct=100
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --megabytes) megabytes=$2; shift 2 ;;
    --distinct-megabytes) distinct=$2; shift 2 ;;
    -h|--help) sed -n '2,22p' "$0"; exit 0 ;;
    -*) echo "cull_bench.sh: unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
build=$(cd "$build" && pwd)
cli=$build/src/trawlix-cli
[[ -x $cli ]] || { echo "cull_bench.sh: $cli is missing; build the tree first" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "cull_bench.sh: GNU time (/usr/bin/time) is missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

# text.txt of N MB, text10.txt of 10 MB, common.txt of the 500 most frequent words.
/usr/bin/python3 - "$work" "$megabytes" <<'PY'
import sys
work, megabytes = sys.argv[1], int(sys.argv[2])
state = 12345
def rnd(n):
    global state
    state = (state * 1103515245 + 12345) % 2**31
    return (state >> 8) % n
letters = "etaoinshrdlcumwfgypbvkjxqz"
vocab = []
seen = set()
while len(vocab) < 60000:
    n = 1 + rnd(3) + rnd(4) + rnd(5)
    w = "".join(letters[min(rnd(26), rnd(26))] for _ in range(n))
    if w not in seen:
        seen.add(w)
        vocab.append(w)
# Zipf-like: word k is picked about 1/(k+1) as often as the first.
weights, total = [], 0.0
for k in range(len(vocab)):
    total += 1.0 / (k + 1)
    weights.append(total)
import bisect
def word():
    x = rnd(2**22) / 2**22 * total
    return vocab[min(bisect.bisect_left(weights, x), len(vocab) - 1)]
with open(f"{work}/common.txt", "w", newline="\n") as f:
    f.write("\n".join(vocab[:500]) + "\n")
def text(megabytes):
    out, size = [], 0
    target = megabytes * 1000 * 1000
    while size < target:
        sentence = []
        for i in range(5 + rnd(15)):
            w = word()
            r = rnd(40)
            if i == 0 or r == 0: w = w.capitalize()
            elif r == 1: w = w.upper()
            elif r == 2: w += str(rnd(100))
            elif r == 3: w += "'s"
            elif r == 4: w = w + "-" + word()
            elif r == 5: w = w + "\u00e9" + word()
            elif r == 6: w = "{" + w + "}"
            sentence.append(w)
        line = " ".join(sentence) + (". " if rnd(3) else ".\n")
        out.append(line)
        size += len(line.encode())
    return "".join(out)
with open(f"{work}/text.txt", "w", encoding="utf-8", newline="") as f:
    f.write(text(megabytes))
with open(f"{work}/text10.txt", "w", encoding="utf-8", newline="") as f:
    f.write(text(10))
PY

declare -A command
command[ours]="${cli@Q} cull --common ${work@Q}/common.txt"
command[shell]="tr -cs 'A-Za-z{|}' '\n' | sort -uf | grep -vixFf ${work@Q}/common.txt"
names=(ours shell)

for name in "${names[@]}"; do
  if ! eval "${command[$name]}" <"$work/text.txt" >"$work/$name.out" 2>"$work/$name.err"; then
    # grep ends with 1 when it prints nothing; anything else is a failure
    [[ $name == shell && ! -s $work/$name.err ]] || { echo "cull_bench.sh: $name failed: $(head -c 300 "$work/$name.err")" >&2; exit 1; }
  fi
done
# The same words, letter case aside (both keep one spelling of each word).
if ! cmp -s <(tr 'a-z' 'A-Z' <"$work/ours.out" | grep -v '^$' | sort) \
           <(tr 'a-z' 'A-Z' <"$work/shell.out" | grep -v '^$' | sort); then
  echo "cull_bench.sh: the two outputs differ:" >&2
  diff <(tr 'a-z' 'A-Z' <"$work/ours.out" | grep -v '^$' | sort) \
       <(tr 'a-z' 'A-Z' <"$work/shell.out" | grep -v '^$' | sort) | head -10 >&2
  exit 1
fi

declare -A samples
for ((run = 0; run < runs; run++)); do
  for name in "${names[@]}"; do
    us=$(time_us "${command[$name]} || true" "$work/text.txt" "$work/out") || { echo "cull_bench.sh: $name failed in run $run" >&2; exit 1; }
    samples[$name]+="$us "
  done
done

declare -A median
echo "word culling of a $(($(stat -c %s "$work/text.txt") / 1000)) kB text, $(wc -l <"$work/ours.out") words culled, $runs runs each, median wall time"
for name in "${names[@]}"; do
  median[$name]=$(median_ms "${samples[$name]}")
  printf '  %-6s %9s ms\n' "$name" "${median[$name]}"
done
awk -v a="${median[ours]}" -v b="${median[shell]}" \
  'BEGIN { printf "  %-11s %6.3f   (aim <= 1.0)\n", "ours/shell", a / b }'

big=""
for ((run = 0; run < 3; run++)); do
  big+="$(time_us "${command[ours]}" "$work/text10.txt" "$work/out") "
done
echo "  ours on a $(($(stat -c %s "$work/text10.txt") / 1000)) kB text: $(median_ms "$big") ms ($(wc -l <"$work/out") words)"

# Distinct words only: every word of the text goes into the list. Six letters counting up in base
# 26, every seventh word capitalized, one blank or line end between words.
((distinct > 0)) || exit 0
/usr/bin/python3 - "$work" "$distinct" <<'PY'
import itertools, string, sys
work, megabytes = sys.argv[1], int(sys.argv[2])
def text(path, size):
    words = ("".join(t) for t in itertools.product(string.ascii_lowercase, repeat=6))
    with open(path, "w", newline="") as f:
        written, n, line = 0, 0, []
        for w in words:
            if n % 7 == 0: w = w.capitalize()
            line.append(w)
            n += 1
            if len(line) == 12:
                s = " ".join(line) + "\n"
                f.write(s)
                written += len(s)
                line = []
                if written >= size: break
text(f"{work}/distinct_small.txt", megabytes * 100 * 1000)
text(f"{work}/distinct_large.txt", megabytes * 1000 * 1000)
PY
declare -A took peak culled
# What the program holds before it reads a byte (the libraries it starts with), for the growth.
read -r _ idle < <(time_peak "${command[ours]}" /dev/null /dev/null)
for input in distinct_small distinct_large; do
  for name in "${names[@]}"; do
    read -r us kb < <(time_peak "${command[$name]} || true" "$work/$input.txt" "$work/$name.out") || {
      echo "cull_bench.sh: $name failed on $input" >&2
      exit 1
    }
    took[$name,$input]=$us
    peak[$name,$input]=$kb
  done
  # Both sorted with a to z upper-cased, byte by byte: the same lines once upper-cased.
  cmp -s <(tr 'a-z' 'A-Z' <"$work/ours.out") <(tr 'a-z' 'A-Z' <"$work/shell.out") || {
    echo "cull_bench.sh: the two outputs of $input differ" >&2
    exit 1
  }
  culled[$input]=$(wc -l <"$work/ours.out")
done
echo "distinct words only, one run each: wall time, peak memory (largest process of the pipeline)"
for input in distinct_small distinct_large; do
  bytes=$(stat -c %s "$work/$input.txt")
  echo "  $((bytes / 1000)) kB, ${culled[$input]} words culled:"
  for name in "${names[@]}"; do
    awk -v n="$name" -v us="${took[$name,$input]}" -v kb="${peak[$name,$input]}" -v b="$bytes" \
      'BEGIN { printf "    %-6s %9.0f ms %8.1f MB peak  (%.2f x the text)\n", n, us / 1000, kb / 1024, kb * 1024 / b }'
  done
  awk -v a="${took[ours,$input]}" -v b="${took[shell,$input]}" -v m="${peak[ours,$input]}" -v p="${peak[shell,$input]}" \
    'BEGIN { printf "    ours/shell time %.3f, peak %.3f\n", a / b, m / p }'
done
small=$(stat -c %s "$work/distinct_small.txt")
large=$(stat -c %s "$work/distinct_large.txt")
awk -v a="${took[ours,distinct_large]}" -v b="${took[ours,distinct_small]}" -v s="$small" -v l="$large" \
    -v kb="${peak[ours,distinct_large]}" -v idle="$idle" \
  'BEGIN { printf "  ours large/small time %.2f for %.1f x the text   (linear: near %.1f)\n", a / b, l / s, l / s;
           printf "  ours peak / large text %.2f, %.2f above the %.1f MB it starts with   (aim <= 2)\n",
                  kb * 1024 / l, (kb - idle) * 1024 / l, idle / 1024 }'
