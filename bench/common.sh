# Pieces shared by the benchmark scripts; sourced, not run.

# Wall time of one run of a command line in microseconds, from the shell's own clock (no process
# is started for the timing): time_us COMMAND [STDIN] [STDOUT]. Fails when the command fails.
time_us() {
  local start end
  start=${EPOCHREALTIME/./}
  eval "$1" <"${2:-/dev/null}" >"${3:-/dev/null}" 2>/dev/null || return 1
  end=${EPOCHREALTIME/./}
  echo $((end - start))
}

# The median of blank-separated samples in microseconds, in milliseconds with two decimals.
median_ms() {
  tr ' ' '\n' <<<"$1" | grep -v '^$' | sort -n |
    awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f", m / 1000 }'
}

# The median of blank-separated samples, in their own unit.
median() {
  tr ' ' '\n' <<<"$1" | grep -v '^$' | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# OURS / PEER, 0 when the peer took no time.
ratio() { awk -v o="$1" -v p="$2" 'BEGIN { print (p > 0) ? o / p : 0 }'; }

# Wall time in microseconds and peak resident memory in kB (GNU time; for a pipeline, its largest
# process) of one run of a command line, blank-separated: time_peak COMMAND [STDIN] [STDOUT].
# Fails when the command fails.
time_peak() {
  local out start end status=0
  out=$(mktemp)
  start=${EPOCHREALTIME/./}
  /usr/bin/time -f %M -o "$out" bash -c "$1" <"${2:-/dev/null}" >"${3:-/dev/null}" 2>/dev/null || status=1
  end=${EPOCHREALTIME/./}
  ((status == 0)) && echo "$((end - start)) $(tail -n 1 "$out")"
  rm -f "$out"
  return $status
}

# kB as MB with one decimal.
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
