#!/bin/sh
# export_floor.sh - the steps of privlog's log export as a shell script,
# with the device's own tools: the floor the export is measured against.
# Run by the device's shell with PATH on its tools and PRIVLOG_ROOT set;
# the copy and the removal work on host paths (the device tools have no cp
# or rm here).
dest=/data/data/com.kestronvel.logcopyservice/
cat /sys/devices/platform/qemlo_oops/oops_log
# The app's user name, from the owner column of its cache folder.
set -- $(ls -al "$dest" | grep cache)
owner=$2
for name in $(ls /logger/); do
  case $name in
    *kernlog*|*mainlog*) ;;
    *) continue ;;
  esac
  [ -e "$PRIVLOG_ROOT$dest" ] || continue
  /bin/cp "$PRIVLOG_ROOT/logger/$name" "$PRIVLOG_ROOT$dest$name" || continue
  chown -h "$owner:$owner" "$dest$name"
  lsof | grep -qF -- "/logger/$name" || /bin/rm -f "$PRIVLOG_ROOT/logger/$name"
done
