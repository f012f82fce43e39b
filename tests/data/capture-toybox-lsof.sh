#!/bin/bash
# capture-toybox-lsof.sh - how tests/unit/toybox_lsof_output.h was made.
#   capture-toybox-lsof.sh TOYBOX OUT_DIR      (as root; writes root.txt, other.txt)
# TOYBOX is toybox 0.8.11 built with CONFIG_LSOF=y.  In new mount and pid
# namespaces a small root gets its own /logger; holders start at chosen
# pids (ns_last_pid), under commands named to widen lsof's columns, and
# toybox lsof runs once as root and once as nobody.  Its output is pasted
# into the header verbatim.
set -eu
[ $# = 2 ] || { echo "usage: $0 TOYBOX OUT_DIR" >&2; exit 2; }
tb=$(realpath "$1")
mkdir -p "$2"
out=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/chrooted.sh" <<'EOF'
set -e
hold() {  # LAST_PID UID COMMAND FILE...
  echo "$1" > /proc/sys/kernel/ns_last_pid
  local user=$2 cmd=$3 redir="" i=3
  shift 3
  for f in "$@"; do redir="$redir exec $i>>\"$f\";"; i=$((i+1)); done
  setpriv --reuid="$user" --regid="$user" --clear-groups /bin/bash -c \
    "$redir exec \"/xbin/$cmd\" 1000" </dev/null >/dev/null 2>&1 &
  sleep 0.2
}
cd /logger
touch 20261221-084500_kernlog 20261221-084500_mainlog "20261221-084501_main log with blanks" \
  20261221-084502_private_mainlog 20261221-084503_deleted_mainlog
chmod 666 ./*
hold 977 65534 logcat /logger/20261221-084500_kernlog
hold 31000 65534 logger_private_capture /logger/20261221-084502_private_mainlog
hold 123455 65534 logcat /logger/20261221-084500_mainlog
hold 1234566 65534 logger_private_capture "/logger/20261221-084501_main log with blanks"
hold 2000000 65534 "a b" /logger/20261221-084500_kernlog
hold 4194200 65534 logcat /logger/20261221-084503_deleted_mainlog
rm /logger/20261221-084503_deleted_mainlog
hold 54320 0 logcat /logger/20261221-084500_kernlog
sleep 0.5
cd /
/xbin/toybox lsof > /out/root.txt
setpriv --reuid=65534 --regid=65534 --clear-groups /xbin/toybox lsof > /out/other.txt
kill $(jobs -p) 2>/dev/null || true
EOF

cat > "$work/inner.sh" <<EOF
set -e
r="$work/root"
mount --make-rprivate /
mkdir -p "\$r"/usr "\$r"/proc "\$r"/logger "\$r"/dev "\$r"/xbin "\$r"/etc "\$r"/out
ln -s usr/bin "\$r"/bin; ln -s usr/lib "\$r"/lib; ln -s usr/lib64 "\$r"/lib64
mount --bind /usr "\$r"/usr
mount --bind /etc "\$r"/etc
mount --bind /dev "\$r"/dev
mount --bind "$out" "\$r"/out
mount -t proc proc "\$r"/proc
mount -t tmpfs -o mode=0777 tmpfs "\$r"/logger
cp "$tb" "\$r"/xbin/toybox
for c in logcat logger_private_capture "a b"; do cp /bin/sleep "\$r/xbin/\$c"; done
cp "$work/chrooted.sh" "\$r"/chrooted.sh
exec chroot "\$r" /bin/bash /chrooted.sh
EOF
# No descriptor of the caller's reaches the namespace's processes.
unshare --mount --pid --fork --mount-proc bash "$work/inner.sh" </dev/null >/dev/null 2>&1
