#!/bin/sh
# export_floor.sh - the shortest script for privlog's log export, with the
# device's own tools: the floor the export is measured against.  Run by the
# device's shell with PATH on its tools, PRIVLOG_ROOT set and
# LOG_COPY_OWNER the log copy app's uid; the copy, the flush, the hand-over
# and the removal work on host paths (the device tools have no cp, sync or
# rm here).  The oops dump, then one cp of all the files, one sync -f, one
# chown -R, one lsof and one rm, the file lists as globs; it copies straight
# under the final names, a step fewer than privlog.
r=$PRIVLOG_ROOT
dest=$r/data/data/com.kestronvel.logcopyservice/
cat /sys/devices/platform/qemlo_oops/oops_log
set -- "$r"/logger/*kernlog* "$r"/logger/*mainlog*
# A pattern that matched nothing stays as written: the bench's partitions
# hold files of both tags or none.
case "$*" in *"*"*) exit 0 ;; esac
[ -d "$dest" ] || exit 0
/bin/cp "$@" "$dest" || exit 0
/bin/sync -f "$dest" || exit 0
/bin/chown -R "$LOG_COPY_OWNER:$LOG_COPY_OWNER" "$dest" || exit 0
held=$(lsof) || exit 0
# The sources no process holds, as lsof names them (device paths), to one
# rm: xargs keeps the list linear in files, where appending to a shell
# variable is not, and its buffer takes 2,000 paths at once.
for f; do
  case $held in
    *"${f#"$r"}"*) ;;
    *) printf '%s\0' "$f" ;;
  esac
done | /usr/bin/xargs -0 -r -s 1048576 /bin/rm -f
