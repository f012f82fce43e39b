#!/system/bin/sh
# logger_capture.sh - one start of a capture service: logcat into a new
# file on the log partition, named after the start time.
#   logger_capture.sh NAME LOGCAT_ARGUMENT...
# privlog takes the order in which ls lists /logger/ as the capture files'
# age order, and deletes the oldest free file first.  So a file's name must
# sort as its age: NAME_YYYYMMDD-HHMMSS in UTC does (fixed width, most
# significant first, no daylight saving), logcat's rotation names do not
# (NAME.1 is its newest finished file), which is why -r and -n stay unused:
# each start writes one file and holds it open until the service stops.
# LOGGER_DIR is for build-machine tests only; init never sets it.
name=$1
shift
dir=${LOGGER_DIR:-/logger}

file=$dir/${name}_$(date -u +%Y%m%d-%H%M%S)
# A stop and a start within one second must not append to the old file.
while [ -e "$file" ]; do
  sleep 1
  file=$dir/${name}_$(date -u +%Y%m%d-%H%M%S)
done
exec logcat "$@" -f "$file"
