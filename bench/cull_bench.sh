#!/usr/bin/env bash
# Word culling of a 1 MB English-like text against a 500-word common list: the document window's
# culling through "trawlix-cli cull" against the same work done by a classic pipeline, side by
# side in one run:
#
#   ours   trawlix-cli cull --common common.txt < text > out
#   shell  tr -cs 'A-Za-z{|}' '\n' < text | sort -uf | grep -vixFf common.txt > out   (LC_ALL=C)
#
# The text and the list are generated the same every time (a fixed generator over a Zipf-like
# vocabulary with capitals, digits, punctuation and accented letters). Both outputs are checked
# to hold the same words (letter case aside) before timing. Each command then runs RUNS times
# (default 9), alternating; the script prints the median wall time of each and the ratio
# ours/shell, and the time of ours for a 10 MB text.
#
# usage: bench/cull_bench.sh [BUILD_DIR] [--runs N] [--megabytes N]
#   BUILD_DIR  an already built tree (default ./build); nothing is built here
set -euo pipefail
. "$(dirname "$0")/common.sh"

build=./build
runs=${RUNS:-9}
megabytes=1
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --megabytes) megabytes=$2; shift 2 ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    -*) echo "cull_bench.sh: unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
build=$(cd "$build" && pwd)
cli=$build/src/trawlix-cli
[[ -x $cli ]] || { echo "cull_bench.sh: $cli is missing; build the tree first" >&2; exit 1; }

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
