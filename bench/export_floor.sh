#!/bin/sh
# export_floor.sh - the steps of privlog's log export as a shell script,
# with the device's own tools: the floor the export is measured against.
# Run by the device's shell with PATH on its tools and PRIVLOG_ROOT set;
# the copy and the removal work on host paths (the device tools have no cp
# or rm here).  With POPEN=1 every tool command runs in a shell of its own,
# as privlog's popen and system run them.
dest=/data/data/com.kestronvel.logcopyservice/
tool() {
  if [ -n "$POPEN" ]; then sh -c "$1"; else eval "$1"; fi
}
tool "cat /sys/devices/platform/qemlo_oops/oops_log"
# The app's user name, from the owner column of its cache folder.
set -- $(tool "ls -al $dest  | grep cache")
owner=$2
for name in $(tool "ls /logger/"); do
  case $name in
    *kernlog*|*mainlog*) ;;
    *) continue ;;
  esac
  [ -e "$PRIVLOG_ROOT$dest" ] || continue
  /bin/cp "$PRIVLOG_ROOT/logger/$name" "$PRIVLOG_ROOT$dest$name" || continue
  tool "chown -h $owner:$owner '$dest$name'"
  tool "lsof | grep -qF -- '/logger/$name'" || /bin/rm -f "$PRIVLOG_ROOT/logger/$name"
done
