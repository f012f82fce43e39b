#!/system/bin/sh
# logger_capture.sh - one start of a capture service: logcat into a new
# file on the log partition, named after the start time.
#   logger_capture.sh NAME LOGCAT_ARGUMENT...
# privlog takes the order in which ls lists /logger/ as the capture files'
# age order, and deletes the oldest free file of a tag first.  So a file's
# name must sort as its age among all files of its tag, whichever service
# wrote them (private_mainlog files are mainlog files too): YYYYMMDD-HHMMSS_NAME
# in UTC does (the time first, fixed width, most significant first, no
# daylight saving), logcat's rotation names do not
# (NAME.1 is its newest finished file), which is why -r and -n stay unused:
# each start writes one file and holds it open until the service stops.
# LOGGER_DIR is for build-machine tests only; init never sets it.
name=$1
shift
dir=${LOGGER_DIR:-/logger}

file=$dir/$(date -u +%Y%m%d-%H%M%S)_${name}
# A stop and a start within one second must not append to the old file.
while [ -e "$file" ]; do
  sleep 1
  file=$dir/$(date -u +%Y%m%d-%H%M%S)_${name}
done
exec logcat "$@" -f "$file"
