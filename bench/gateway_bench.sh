#!/usr/bin/env bash
# The search service as a gateway to a web search engine, against asking the engine directly,
# side by side in one run. The engine is the loopback SearXNG stand-in (tests/websource_peer,
# pages of 10); the service runs with it as its one source (--web searxng:URL) over an empty
# index. Both sides use the same client, curl, one process per measurement, a fresh connection
# per request, so what the ratio shows is what the gateway adds: the SOAP request read, the
# index asked, the engine's JSON fetched and read, the merge, the SOAP answer written.
#
#   search   one search of 10 results: a SOAP doGoogleSearch to the service, against curl of
#            the engine's JSON page (/search?q=...&format=json&pageno=1)
#   walk     100 results of one query: 10 SOAP requests (starts 0..90) in one curl process,
#            against the engine's own 10 pages (pageno=1..10) in one curl process
#
# Every search and walk uses a query of its own, so that no answer comes from the service's
# kept rankings. The measurements are interleaved (ours, then the engine's) after a checked
# warm-up: the service's answers must hold the results (10 for a search, 100 different ones for
# a walk) and the engine must have served it the pages needed (a walk: and at most the one page
# it read ahead past the last). The script prints the median wall time of each and the ratios
# ours/engine (aim: at most 1.2 for both).
#
# usage: bench/gateway_bench.sh [BUILD_DIR] [--searches N] [--walks N]
#   BUILD_DIR  an already built tree (default ./build); nothing is built here
set -euo pipefail
. "$(dirname "$0")/common.sh"

build=./build
searches=200
walks=30
while (($#)); do
  case $1 in
    --searches) searches=$2; shift 2 ;;
    --walks) walks=$2; shift 2 ;;
    -h|--help) sed -n '2,22p' "$0"; exit 0 ;;
    -*) echo "gateway_bench.sh: unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
build=$(cd "$build" && pwd)
searchd=$build/src/trawlix-searchd
peer=$build/tests/websource_peer
for program in "$searchd" "$peer"; do
  [[ -x $program ]] || { echo "gateway_bench.sh: $program is missing; build the tree first" >&2; exit 1; }
done
command -v curl >/dev/null || { echo "gateway_bench.sh: curl is missing" >&2; exit 1; }

work=$(mktemp -d)
peer_pid=
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
  [[ -n $peer_pid ]] && kill "$peer_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The engine lives as long as its stdin, our end of the coprocess pipe; 100 results a query.
coproc PEER { exec "$peer" searxng --results 100; }
peer_pid=$PEER_PID
read -r -t 10 peer_port <&"${PEER[0]}" || { echo "gateway_bench.sh: the engine did not start" >&2; exit 1; }
read -r -t 10 entry <&"${PEER[0]}"
engine=http://127.0.0.1:$peer_port

# The service in the background (bash keeps one coprocess at a time); its first line says where
# it listens.
"$searchd" serve --db "$work/db" --listen 127.0.0.1:0 --web "$entry" >"$work/serve.out" 2>"$work/serve.err" &
server_pid=$!
banner=
for ((i = 0; i < 200; i++)); do
  banner=$(head -n 1 "$work/serve.out" 2>/dev/null) || true  # not there until the service opened it
  [[ -z $banner ]] || break
  sleep 0.05
done
[[ $banner == "listening on "* ]] || { echo "gateway_bench.sh: the service did not start: $(cat "$work/serve.err")" >&2; exit 1; }
endpoint="${banner#listening on }/search/beta2"

# Result pages the engine has served so far.
served() {
  echo count >&"${PEER[1]}"
  local n
  read -r -t 10 n <&"${PEER[0]}"
  echo "$n"
}

# The SOAP request of one search, in a file: envelope QUERY START.
envelope() {
  local file=$work/soap-$1-$2.xml
  printf '%s' "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:ns1=\"urn:GoogleSearch\"><SOAP-ENV:Body><ns1:doGoogleSearch><key>benchmark-key</key><q>$1</q><start>$2</start><maxResults>10</maxResults><filter>false</filter><restrict></restrict><safeSearch>false</safeSearch><lr></lr><ie></ie><oe></oe></ns1:doGoogleSearch></SOAP-ENV:Body></SOAP-ENV:Envelope>" >"$file"
  echo "$file"
}

# curl's arguments for one SOAP request (the answer to OUT): soap_args QUERY START OUT.
soap_args() {
  printf '%s\n' -s -f -o "$3" -H 'Content-Type: text/xml; charset=utf-8' \
    -H 'SOAPAction: "urn:GoogleSearchAction"' --data-binary "@$(envelope "$1" "$2")" "$endpoint"
}

# The command lines of both sides, for query Q, answers into folder OUT:
# search_ours / search_engine make one search; walk_ours / walk_engine fetch 100 results.
search_ours() { mapfile -t a < <(soap_args "$1" 0 "$2/0.xml"); printf '%q ' curl "${a[@]}"; }
search_engine() { printf '%q ' curl -s -f -o "$2/0.json" "$engine/search?q=$1&format=json&pageno=1"; }
walk_ours() {
  local line=(curl) start a
  for ((start = 0; start < 100; start += 10)); do
    ((start == 0)) || line+=(--next)
    mapfile -t a < <(soap_args "$1" "$start" "$2/$start.xml")
    line+=("${a[@]}")
  done
  printf '%q ' "${line[@]}"
}
walk_engine() {
  local line=(curl) page
  for ((page = 1; page <= 10; page++)); do
    ((page == 1)) || line+=(--next)
    line+=(-s -f -o "$2/$page.json" "$engine/search?q=$1&format=json&pageno=$page")
  done
  printf '%q ' "${line[@]}"
}

# The result addresses in the SOAP answers in folder DIR, one a line.
answered_urls() { cat "$1"/*.xml | grep -o '<URL[^>]*>[^<]*</URL>' | sed 's/<[^>]*>//g'; }

# Checked warm-up: the answers hold the results, and the engine served exactly what was needed.
check() {  # check KIND PAGES RESULTS [AHEAD]: AHEAD pages more may have been read ahead
  local kind=$1 pages=$2 results=$3 ahead=${4:-0} q=check$1 out=$work/check-$1 before made n
  mkdir -p "$out"
  before=$(served)
  eval "$("${kind}_ours" "$q" "$out")" || { echo "gateway_bench.sh: the service failed the $kind; $(tail -3 "$work/serve.err")" >&2; exit 1; }
  made=$(($(served) - before))
  n=$(answered_urls "$out" | sort -u | wc -l)
  if ((n != results)); then
    echo "gateway_bench.sh: the service's $kind gave $n different results, not $results" >&2
    exit 1
  fi
  if ((made < pages || made > pages + ahead)); then
    echo "gateway_bench.sh: the service asked the engine for $made pages in a $kind, not $pages" >&2
    exit 1
  fi
  eval "$("${kind}_engine" "$q" "$out")" || { echo "gateway_bench.sh: the engine failed the $kind" >&2; exit 1; }
}
check search 1 10
check walk 10 100 1  # the walk on reads the page after the last one asked
for ((i = 0; i < 10; i++)); do
  mkdir -p "$work/warm$i"
  eval "$(search_ours "warm$i" "$work/warm$i")"
  eval "$(search_engine "warm$i" "$work/warm$i")"
done

measure() {  # measure KIND COUNT: fills ours_samples and engine_samples
  local kind=$1 count=$2 i q out us
  ours_samples=
  engine_samples=
  for ((i = 0; i < count; i++)); do
    q=$kind$i
    out=$work/$kind$i
    mkdir -p "$out"
    # Ours first in even rounds, the engine first in odd ones: drifts fall on both alike.
    for side in $( ((i % 2 == 0)) && echo ours engine || echo engine ours); do
      us=$(time_us "$("${kind}_$side" "$q" "$out")") || { echo "gateway_bench.sh: $side failed the $kind $q" >&2; exit 1; }
      if [[ $side == ours ]]; then ours_samples+="$us "; else engine_samples+="$us "; fi
    done
    rm -rf "$out"
  done
}

report() {  # report LABEL OURS_LABEL ENGINE_LABEL
  local ours engine
  ours=$(median_ms "$ours_samples")
  engine=$(median_ms "$engine_samples")
  echo "$1"
  printf '  %-50s %8s ms\n' "$2" "$ours" "$3" "$engine"
  awk -v a="$ours" -v b="$engine" 'BEGIN { printf "  %-50s %8.3f    (aim <= 1.2)\n", "ratio ours/engine", a / b }'
}

measure search "$searches"
report "one search of 10 results, $searches queries, median wall time per search (curl, a process each)" \
  "ours    (SOAP doGoogleSearch through the service)" "engine  (its JSON page, directly)"
measure walk "$walks"
report "100 results of one query, $walks queries, median wall time per walk (curl, a process each)" \
  "ours    (10 SOAP requests, starts 0..90)" "engine  (its 10 JSON pages)"
