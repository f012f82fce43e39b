#!/bin/sh
# bench_cleanup_test.sh - privlog-bench ended by a signal while it works
# leaves none of its device folders behind.
#   bench_cleanup_test.sh PRIVLOG_BENCH SIGNAL
set -u
bench=$1 sig=$2
tmp=$(mktemp -d)
chmod 0711 "$tmp"  # the devices' apps reach their directories through it
trap 'rm -rf "$tmp"' EXIT
TMPDIR=$tmp "$bench" --quick --only requests >"$tmp.out" 2>&1 &
pid=$!
# wait_for COND: up to 60 s, polling
wait_for() {
  i=0
  while ! eval "$1"; do
    i=$((i + 1))
    [ $i -le 600 ] || return 1
    sleep 0.1
  done
}
# A device laid out inside the run's folder: the run is at work.
has_device() { [ -n "$(find "$tmp" -mindepth 3 -maxdepth 3 -name logger 2>/dev/null)" ]; }
wait_for has_device || { echo "FAIL: no device appeared"; cat "$tmp.out"; kill "$pid"; rm -f "$tmp.out"; exit 1; }
kill -"$sig" "$pid"
wait "$pid"
rm -f "$tmp.out"
empty() { [ -z "$(ls -A "$tmp")" ]; }
wait_for empty || { echo "FAIL: left behind after SIG$sig:"; ls -A "$tmp"; exit 1; }
echo "privlog-bench ended by SIG$sig left nothing in its TMPDIR"
