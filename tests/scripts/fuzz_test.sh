#!/bin/sh
# fuzz_test.sh - scripts/fuzz run on stand-in targets: a finding or a kept
# input that fails again must fail the run, and no more targets may run at
# once than FUZZ_JOBS allows.
#   fuzz_test.sh FUZZ_SCRIPT passes|finding|kept_input
set -u
script=$1
what=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/build/bin" "$dir/running"

# stand_in NAME REPLAY_STATUS FUZZ_STATUS: a target that exits with the
# first status when given kept inputs and the second when it fuzzes.  While
# it runs it leaves a mark in running/ and notes how many marks it sees;
# the short pause lets targets the script started together overlap.
stand_in() {
  bin="$dir/build/bin/$1_fuzz"
  cat >"$bin" <<EOT
#!/bin/sh
: >"$dir/running/\$\$"
ls "$dir/running" | wc -l >>"$dir/seen"
sleep 0.2
rm -f "$dir/running/\$\$"
case "\$1" in
  -max_total_time=*) echo "Done 7 runs"; exit $3 ;;
  *) exit $2 ;;
esac
EOT
  chmod +x "$bin"
  mkdir -p "$dir/inputs/regressions/$1" "$dir/inputs/corpus/$1"
  echo kept >"$dir/inputs/regressions/$1/input"
}

fail() { echo "FAIL: $*"; echo "--- scripts/fuzz printed:"; cat "$dir/out"; exit 1; }

case $what in
  passes) for t in a b c d e; do stand_in $t 0 0; done; expect=0 ;;
  finding) stand_in a 0 0; stand_in b 0 1; stand_in c 0 0; expect=1
    line="FAIL b: finding" ;;
  kept_input) stand_in a 0 0; stand_in b 1 0; expect=1
    line="FAIL b: a kept regression input fails again" ;;
  *) echo "usage: fuzz_test.sh FUZZ_SCRIPT passes|finding|kept_input" >&2; exit 2 ;;
esac

FUZZ_JOBS=2 FUZZ_INPUTS="$dir/inputs" "$script" "$dir/build" 1 >"$dir/out" 2>&1
status=$?
[ "$status" = "$expect" ] || fail "exit status $status, expected $expect"
most=$(sort -n "$dir/seen" | tail -n 1)
[ "$most" -le 2 ] || fail "$most targets ran at once with FUZZ_JOBS=2"
if [ "$what" = passes ]; then
  [ "$(grep -c '^ok   .: 7 executions in [0-9]* s$' "$dir/out")" = 5 ] || fail "not every target reported ok"
  [ "$(grep -c '^start .: up to 1 s$' "$dir/out")" = 5 ] || fail "not every target said it started"
  # Each target ran twice: its kept input, then the fuzzing.
  [ "$(wc -l <"$dir/seen")" -eq 10 ] || fail "not every target ran both steps"
else
  grep -q "^$line.*, after [0-9]* s$" "$dir/out" || fail "no line '$line ..., after N s'"
fi
echo "scripts/fuzz $what: exit $status, at most $most targets at once"
