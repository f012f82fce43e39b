#!/bin/sh
# makefile_test.sh - a target the Makefile does not have fails, even one
# named like a folder of the tree (tests/), and names the real targets.
#   makefile_test.sh SOURCE_DIR
set -u
top=$1
for name in tests build no-such-target; do
  out=$(make -s -C "$top" "$name" 2>&1)
  status=$?
  [ "$status" -ne 0 ] || { echo "FAIL: make $name exited 0: $out"; exit 1; }
  case $out in
    *"no target '$name'; the targets are: all "*) ;;
    *) echo "FAIL: make $name said: $out"; exit 1 ;;
  esac
done
echo "make refuses unknown targets"
