#!/bin/sh
# export_floor.sh - the steps of privlog's log export as a shell script,
# with the device's own tools: the floor the export is measured against.
# Run by the device's shell with PATH on its tools and PRIVLOG_ROOT set;
# the copy, the flush and the removal work on host paths (the device tools
# have no cp, sync or rm here).  Like privlog it runs one lsof and one
# chown for all the files and puts the copies on disk before a source
# goes; unlike privlog it copies straight under the final names, a step
# fewer, so the floor is, if anything, low.
dest=/data/data/com.kestronvel.logcopyservice/
cat /sys/devices/platform/qemlo_oops/oops_log
# The app's user name, from the owner column of its cache folder.
set -- $(ls -al $dest  | grep cache)
owner=$2
copies=""
names=""
for name in $(ls /logger/); do
  case $name in
    *kernlog*|*mainlog*) ;;
    *) continue ;;
  esac
  [ -e "$PRIVLOG_ROOT$dest" ] || continue
  /bin/cp "$PRIVLOG_ROOT/logger/$name" "$PRIVLOG_ROOT$dest$name" || continue
  copies="$copies '$dest$name'"
  names="$names $name"
done
[ -n "$names" ] || exit 0
# shellcheck disable=SC2086
/bin/sync $(for n in $names; do printf '%s ' "$PRIVLOG_ROOT$dest$n"; done) "$PRIVLOG_ROOT$dest"
eval "chown -h $owner:$owner $copies" || exit 0
held=$(lsof) || exit 0
free=""
for name in $names; do
  case $held in
    *"/logger/$name"*) ;;
    *) free="$free $PRIVLOG_ROOT/logger/$name" ;;
  esac
done
# shellcheck disable=SC2086
[ -z "$free" ] || /bin/rm -f $free
