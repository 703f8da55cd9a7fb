#!/usr/bin/env bash
# Importing into the master list: `trawlix-cli import FILE` (the file read, its rows taken out,
# added to a fresh program database in one transaction) against Python's html.parser and
# sqlite3 doing the same (bench/import_peer.py on /usr/bin/python3), side by side in one run.
#
# Inputs, generated the same every time:
#   bookmarks  a Netscape bookmark file of ROWS bookmarks (default 100,000, the most an import
#              takes) in nested folders, with descriptions, entities, duplicate addresses and
#              bookmarks that are no page (place:, javascript:)
#   ris        the same rows as a RIS file
#   large      a bookmark file of the same rows near the 64 MB an import takes, long descriptions
#
# Both sides must add the same number of rows. bookmarks and ris run RUNS times (default 3),
# alternating, each in a fresh home; large runs once. The script prints the median wall time and
# peak memory (GNU time) of each, the ratio ours/peer, and our peak against the size of the file.
#
# usage: bench/import_bench.sh [BUILD_DIR] [--runs N] [--rows N] [--no-large]
set -euo pipefail
. "$(dirname "$0")/common.sh"

build=./build
runs=${RUNS:-3}
rows=100000
large=1
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --rows) rows=$2; shift 2 ;;
    --no-large) large=0; shift ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    -*) echo "import_bench.sh: unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
cli=$build/src/trawlix-cli
peer=$here/import_peer.py
[[ -x $cli ]] || { echo "import_bench.sh: $cli is missing; build the tree first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work" "$rows" <<'EOF'
import sys
work, rows = sys.argv[1], int(sys.argv[2])

def row(i):
    # Every 97th bookmark is no page and every 89th repeats an earlier address.
    if i % 97 == 96:
        url = "place:sort=8&maxResults=%d" % i if i % 2 else "javascript:void(%d)" % i
    elif i % 89 == 88:
        url = "https://site%d.example.org/page/%d?q=a&amp;b=%d" % ((i // 2) % 500, i // 2, i // 2)
    else:
        url = "https://site%d.example.org/page/%d?q=a&amp;b=%d" % (i % 500, i, i)
    return (url, "Page %d &amp; its &lt;title&gt; caf\u00e9" % i, 1600000000 + i)

def bookmarks(name, description):
    with open("%s/%s" % (work, name), "w", encoding="utf-8") as out:
        out.write("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<META HTTP-EQUIV=\"Content-Type\" "
                  "CONTENT=\"text/html; charset=UTF-8\">\n<TITLE>Bookmarks</TITLE>\n"
                  "<H1>Bookmarks</H1>\n<DL><p>\n")
        depth = 1
        for i in range(rows):
            if i % 1000 == 0 and i:
                # Folders three deep, closed and opened again every thousand bookmarks.
                out.write("    " * depth + "</DL><p>\n" * (depth - 1))
                depth = 1
                for d in range(3):
                    out.write("    " * depth + '<DT><H3 ADD_DATE="1600000000">Folder %d.%d</H3>\n'
                              % (i, d) + "    " * depth + "<DL><p>\n")
                    depth += 1
            url, title, added = row(i)
            out.write("    " * depth + '<DT><A HREF="%s" ADD_DATE="%d" LAST_MODIFIED="%d">%s</A>\n'
                      % (url, added, added, title))
            out.write("    " * depth + "<DD>%s\n" % description(i))
        out.write("</DL><p>\n" * depth)

bookmarks("bookmarks.html", lambda i: "About page %d, with &quot;quotes&quot; &amp; more" % i)
words = "research notes on the history of text compression and its tools ".split()
bookmarks("large.html", lambda i: " ".join(words[(i + k) % len(words)] for k in range(75)))

with open("%s/list.ris" % work, "w", encoding="utf-8", newline="") as out:
    for i in range(rows):
        url, title, added = row(i)
        url = url.replace("&amp;", "&")
        title = title.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">")
        out.write("TY  - ELEC\r\nTI  - %s\r\nUR  - %s\r\nAB  - About page %d\r\n"
                  "Y2  - 2020/09/13\r\nER  - \r\n" % (title, url, i))
EOF

ours() { echo "env -i PATH=/usr/bin:/bin HOME=${1@Q} ${cli@Q} import ${2@Q}"; }
theirs() { echo "/usr/bin/python3 ${peer@Q} ${2@Q} ${1@Q}/peer.db"; }

# One run of a side on an input in a fresh home: "microseconds peak-kB rows-added".
run() {
  local side=$1 input=$2 home out measured added
  home=$(mktemp -d "$work/home.XXXXXX")
  out=$home.out
  measured=$(time_peak "$("$side" "$home" "$work/$input")" /dev/null "$out") ||
    { echo "import_bench.sh: $side failed on $input" >&2; exit 1; }
  if [[ $side == ours ]]; then
    added=$(sed -n 's/^Imported \([0-9]*\) pages.*/\1/p' "$out")
  else
    added=$(cat "$out")
  fi
  rm -rf "$home" "$out"
  echo "$measured ${added:-0}"
}

inputs=(bookmarks.html list.ris)
((large)) && inputs+=(large.html)
printf '%s rows, %d runs (large: 1 run), median wall time and peak memory\n' "$rows" "$runs"
printf '%-15s %9s %22s %22s %10s %11s\n' input size ours peer ours/peer peak/size
for input in "${inputs[@]}"; do
  n=$runs
  [[ $input == large.html ]] && n=1
  declare -A t=() m=()
  added=
  for ((i = 0; i < n; i++)); do
    for side in ours theirs; do
      read -r us kb rowsAdded <<<"$(run "$side" "$input")"
      t[$side]+="$us "
      m[$side]+="$kb "
      if [[ -z $added ]]; then
        added=$rowsAdded
      elif [[ $rowsAdded != "$added" ]]; then
        echo "import_bench.sh: $side added $rowsAdded rows from $input, the other side $added" >&2
        exit 1
      fi
    done
  done
  bytes=$(stat -c %s "$work/$input")
  ot=$(median_ms "${t[ours]}")
  pt=$(median_ms "${t[theirs]}")
  om=$(median "${m[ours]}")
  pm=$(median "${m[theirs]}")
  printf '%-15s %6.1f MB %22s %22s %10.2f %11.2f\n' "${input%.*}" "$(mb $((bytes / 1024)))" \
    "$ot ms, $(mb "$om") MB" "$pt ms, $(mb "$pm") MB" "$(ratio "$ot" "$pt")" \
    "$(awk -v k="$om" -v b="$bytes" 'BEGIN { printf "%.2f", k * 1024 / b }')"
  unset t m
done
printf '(%s rows added from each input)\n' "$added"
