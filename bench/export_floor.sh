#!/bin/sh
# export_floor.sh - the fastest obvious script for privlog's log export,
# with the device's own tools: the floor the export is measured against.
# Run by the device's shell with PATH on its tools and PRIVLOG_ROOT set;
# the copy, the flush and the removal work on host paths (the device tools
# have no cp, sync or rm here).  One cp of all the files, one sync of the
# copies and their folder, one chown, one lsof and one rm, however many
# files; it copies straight under the final names, a step fewer than
# privlog, so the floor is, if anything, low.
set -f
dest=/data/data/com.kestronvel.logcopyservice/
cat /sys/devices/platform/qemlo_oops/oops_log
names=""
for name in $(ls /logger/); do
  case $name in
    *kernlog*|*mainlog*) names="$names $name" ;;
  esac
done
[ -n "$names" ] || exit 0
[ -e "$PRIVLOG_ROOT$dest" ] || exit 0
# The app's user name, from the owner column of its cache folder.
set -- $(ls -al $dest | grep ' cache$')
owner=$2
sources=""
copies=""
host_copies=""
for name in $names; do
  sources="$sources $PRIVLOG_ROOT/logger/$name"
  copies="$copies $dest$name"
  host_copies="$host_copies $PRIVLOG_ROOT$dest$name"
done
# shellcheck disable=SC2086
/bin/cp $sources "$PRIVLOG_ROOT$dest" || exit 0
# shellcheck disable=SC2086
/bin/sync $host_copies "$PRIVLOG_ROOT$dest" || exit 0
# shellcheck disable=SC2086
chown -h "$owner:$owner" $copies || exit 0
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
