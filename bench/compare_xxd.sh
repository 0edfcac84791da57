#!/usr/bin/env bash
# Times xxd and our dump text on the same random data, in one run:
# formatting (xxd against dump_tool format) and parsing (xxd -r -p of xxd's
# plain text against dump_tool parse of our dump text). Prints MB of device
# data per second and our throughput over xxd's.
#   bench/compare_xxd.sh BUILD_DIR [MiB]
set -euo pipefail
build=${1:?build directory}
mib=${2:-64}
tool="$build/bench/dump_tool"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

head -c $((mib << 20)) /dev/urandom >"$work/data"
xxd -p "$work/data" >"$work/data.xxd"
"$tool" format <"$work/data" >"$work/data.dump"
"$tool" parse <"$work/data.dump" | cmp - "$work/data"

# Best of three runs, in seconds.
best() {
  local best="" t
  for _ in 1 2 3; do
    t=$( { TIMEFORMAT=%R; time "$@" >/dev/null; } 2>&1 )
    best=$(awk -v t="$t" -v b="$best" 'BEGIN { print (b == "" || t < b) ? t : b }')
  done
  echo "$best"
}

xxd_format=$(best xxd "$work/data")
our_format=$(best sh -c "'$tool' format <'$work/data'")
xxd_parse=$(best sh -c "xxd -r -p '$work/data.xxd'")
our_parse=$(best sh -c "'$tool' parse <'$work/data.dump'")

awk -v mib="$mib" -v xf="$xxd_format" -v of="$our_format" -v xp="$xxd_parse" -v op="$our_parse" 'BEGIN {
  mb = mib * 1048576 / 1e6
  printf "%-8s %12s %12s %8s\n", "MiB=" mib, "xxd MB/s", "ours MB/s", "ratio"
  printf "%-8s %12.1f %12.1f %8.2f\n", "format", mb / xf, mb / of, xf / of
  printf "%-8s %12.1f %12.1f %8.2f\n", "parse", mb / xp, mb / op, xp / op
}'
