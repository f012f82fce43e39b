// toybox_lsof_output.h - what toybox 0.8.11's own lsof printed, captured
// once by tests/data/capture-toybox-lsof.sh: holders of files in /logger/
// at 3-, 5-, 6- and 7-digit pids, commands of 6, 15 and 3 characters ("a b"
// holds a blank), a name with blanks, a deleted file, and a root process
// that the other user's run may not inspect.  Kept verbatim.
#pragma once

namespace toybox_lsof {

// lsof run as root: every process.
inline constexpr char kAsRoot[] = R"lsof(COMMAND     PID       USER   FD      TYPE             DEVICE  SIZE/OFF       NODE NAME
bash          1       root  cwd       DIR              254,0      4096   10952978 /
bash          1       root  rtd       DIR              254,0      4096   10952978 /
bash          1       root  txt       REG              254,0   1265648     247101 /usr/bin/bash
bash          1       root  mem       REG              254,0   1265648     247101 /usr/bin/bash
bash          1       root  mem       REG              254,0    353616     320475 /usr/lib/locale/C.utf8/LC_CTYPE
bash          1       root  mem       REG              254,0        50     320482 /usr/lib/locale/C.utf8/LC_NUMERIC
bash          1       root  mem       REG              254,0      3360     320485 /usr/lib/locale/C.utf8/LC_TIME
bash          1       root  mem       REG              254,0      1406     320474 /usr/lib/locale/C.utf8/LC_COLLATE
bash          1       root  mem       REG              254,0       270     320480 /usr/lib/locale/C.utf8/LC_MONETARY
bash          1       root  mem       REG              254,0        48     320479 /usr/lib/locale/C.utf8/LC_MESSAGES/SYS_LC_MESSAGES
bash          1       root  mem       REG              254,0        34     320483 /usr/lib/locale/C.utf8/LC_PAPER
bash          1       root  mem       REG              254,0        62     320481 /usr/lib/locale/C.utf8/LC_NAME
bash          1       root  mem       REG              254,0   1926232     332835 /usr/lib/x86_64-linux-gnu/libc.so.6
bash          1       root  mem       REG              254,0    204088     333461 /usr/lib/x86_64-linux-gnu/libtinfo.so.6.4
bash          1       root  mem       REG              254,0       127     320473 /usr/lib/locale/C.utf8/LC_ADDRESS
bash          1       root  mem       REG              254,0        47     320484 /usr/lib/locale/C.utf8/LC_TELEPHONE
bash          1       root  mem       REG              254,0        23     320477 /usr/lib/locale/C.utf8/LC_MEASUREMENT
bash          1       root  mem       REG              254,0     27028     332280 /usr/lib/x86_64-linux-gnu/gconv/gconv-modules.cache
bash          1       root  mem       REG              254,0       258     320476 /usr/lib/locale/C.utf8/LC_IDENTIFICATION
bash          1       root  mem       REG              254,0    215000     332383 /usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2
bash          1       root    0r      CHR                1,3       0t0          3 /dev/null
bash          1       root    1w      CHR                1,3       0t0          3 /dev/null
bash          1       root    2w      CHR                1,3       0t0          3 /dev/null
bash          1       root   10r      CHR                1,3       0t0          3 /dev/null
bash          1       root  251w     FIFO               0,15       0t0     711633 pipe:[711633]
bash          1       root  255r      REG              254,0      1458   10952759 /out/chrooted.sh
logcat      978     nobody  cwd       DIR              254,0      4096   10952978 /
logcat      978     nobody  rtd       DIR              254,0      4096   10952978 /
logcat      978     nobody  txt       REG              254,0     43888   10958235 /xbin/logcat
logcat      978     nobody  mem       REG              254,0     43888   10958235 /xbin/logcat
logcat      978     nobody  mem       REG              254,0    353616     320475 /usr/lib/locale/C.utf8/LC_CTYPE
logcat      978     nobody  mem       REG              254,0        50     320482 /usr/lib/locale/C.utf8/LC_NUMERIC
logcat      978     nobody  mem       REG              254,0      3360     320485 /usr/lib/locale/C.utf8/LC_TIME
logcat      978     nobody  mem       REG              254,0      1406     320474 /usr/lib/locale/C.utf8/LC_COLLATE
logcat      978     nobody  mem       REG              254,0       270     320480 /usr/lib/locale/C.utf8/LC_MONETARY
logcat      978     nobody  mem       REG              254,0        48     320479 /usr/lib/locale/C.utf8/LC_MESSAGES/SYS_LC_MESSAGES
logcat      978     nobody  mem       REG              254,0        34     320483 /usr/lib/locale/C.utf8/LC_PAPER
logcat      978     nobody  mem       REG              254,0        62     320481 /usr/lib/locale/C.utf8/LC_NAME
logcat      978     nobody  mem       REG              254,0   1926232     332835 /usr/lib/x86_64-linux-gnu/libc.so.6
logcat      978     nobody  mem       REG              254,0       127     320473 /usr/lib/locale/C.utf8/LC_ADDRESS
logcat      978     nobody  mem       REG              254,0        47     320484 /usr/lib/locale/C.utf8/LC_TELEPHONE
logcat      978     nobody  mem       REG              254,0        23     320477 /usr/lib/locale/C.utf8/LC_MEASUREMENT
logcat      978     nobody  mem       REG              254,0     27028     332280 /usr/lib/x86_64-linux-gnu/gconv/gconv-modules.cache
logcat      978     nobody  mem       REG              254,0       258     320476 /usr/lib/locale/C.utf8/LC_IDENTIFICATION
logcat      978     nobody  mem       REG              254,0    215000     332383 /usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2
logcat      978     nobody    0r      CHR                1,3       0t0          3 /dev/null
logcat      978     nobody    1w      CHR                1,3       0t0          3 /dev/null
logcat      978     nobody    2w      CHR                1,3       0t0          3 /dev/null
logcat      978     nobody    3w      REG               0,43         0          2 /logger/20261221-084500_kernlog
logcat      978     nobody   10r      CHR                1,3       0t0          3 /dev/null
logcat      978     nobody  251w     FIFO               0,15       0t0     711633 pipe:[711633]
logger_private_ 31001     nobody  cwd       DIR              254,0      4096   10952978 /
logger_private_ 31001     nobody  rtd       DIR              254,0      4096   10952978 /
logger_private_ 31001     nobody  txt       REG              254,0     43888   10959282 /xbin/logger_private_capture
logger_private_ 31001     nobody  mem       REG              254,0     43888   10959282 /xbin/logger_private_capture
logger_private_ 31001     nobody  mem       REG              254,0    353616     320475 /usr/lib/locale/C.utf8/LC_CTYPE
logger_private_ 31001     nobody  mem       REG              254,0        50     320482 /usr/lib/locale/C.utf8/LC_NUMERIC
logger_private_ 31001     nobody  mem       REG              254,0      3360     320485 /usr/lib/locale/C.utf8/LC_TIME
logger_private_ 31001     nobody  mem       REG              254,0      1406     320474 /usr/lib/locale/C.utf8/LC_COLLATE
logger_private_ 31001     nobody  mem       REG              254,0       270     320480 /usr/lib/locale/C.utf8/LC_MONETARY
logger_private_ 31001     nobody  mem       REG              254,0        48     320479 /usr/lib/locale/C.utf8/LC_MESSAGES/SYS_LC_MESSAGES
logger_private_ 31001     nobody  mem       REG              254,0        34     320483 /usr/lib/locale/C.utf8/LC_PAPER
logger_private_ 31001     nobody  mem       REG              254,0        62     320481 /usr/lib/locale/C.utf8/LC_NAME
logger_private_ 31001     nobody  mem       REG              254,0   1926232     332835 /usr/lib/x86_64-linux-gnu/libc.so.6
logger_private_ 31001     nobody  mem       REG              254,0       127     320473 /usr/lib/locale/C.utf8/LC_ADDRESS
logger_private_ 31001     nobody  mem       REG              254,0        47     320484 /usr/lib/locale/C.utf8/LC_TELEPHONE
logger_private_ 31001     nobody  mem       REG              254,0        23     320477 /usr/lib/locale/C.utf8/LC_MEASUREMENT
logger_private_ 31001     nobody  mem       REG              254,0     27028     332280 /usr/lib/x86_64-linux-gnu/gconv/gconv-modules.cache
logger_private_ 31001     nobody  mem       REG              254,0       258     320476 /usr/lib/locale/C.utf8/LC_IDENTIFICATION
logger_private_ 31001     nobody  mem       REG              254,0    215000     332383 /usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2
logger_private_ 31001     nobody    0r      CHR                1,3       0t0          3 /dev/null
logger_private_ 31001     nobody    1w      CHR                1,3       0t0          3 /dev/null
logger_private_ 31001     nobody    2w      CHR                1,3       0t0          3 /dev/null
logger_private_ 31001     nobody    3w      REG               0,43         0          5 /logger/20261221-084502_private_mainlog
logger_private_ 31001     nobody   10r      CHR                1,3       0t0          3 /dev/null
logger_private_ 31001     nobody  251w     FIFO               0,15       0t0     711633 pipe:[711633]
logcat    54321       root  cwd       DIR              254,0      4096   10952978 /
logcat    54321       root  rtd       DIR              254,0      4096   10952978 /
logcat    54321       root  txt       REG              254,0     43888   10958235 /xbin/logcat
logcat    54321       root  mem       REG              254,0     43888   10958235 /xbin/logcat
logcat    54321       root  mem       REG              254,0    353616     320475 /usr/lib/locale/C.utf8/LC_CTYPE
logcat    54321       root  mem       REG              254,0        50     320482 /usr/lib/locale/C.utf8/LC_NUMERIC
logcat    54321       root  mem       REG              254,0      3360     320485 /usr/lib/locale/C.utf8/LC_TIME
logcat    54321       root  mem       REG              254,0      1406     320474 /usr/lib/locale/C.utf8/LC_COLLATE
logcat    54321       root  mem       REG              254,0       270     320480 /usr/lib/locale/C.utf8/LC_MONETARY
logcat    54321       root  mem       REG              254,0        48     320479 /usr/lib/locale/C.utf8/LC_MESSAGES/SYS_LC_MESSAGES
logcat    54321       root  mem       REG              254,0        34     320483 /usr/lib/locale/C.utf8/LC_PAPER
logcat    54321       root  mem       REG              254,0        62     320481 /usr/lib/locale/C.utf8/LC_NAME
logcat    54321       root  mem       REG              254,0   1926232     332835 /usr/lib/x86_64-linux-gnu/libc.so.6
logcat    54321       root  mem       REG              254,0       127     320473 /usr/lib/locale/C.utf8/LC_ADDRESS
logcat    54321       root  mem       REG              254,0        47     320484 /usr/lib/locale/C.utf8/LC_TELEPHONE
logcat    54321       root  mem       REG              254,0        23     320477 /usr/lib/locale/C.utf8/LC_MEASUREMENT
logcat    54321       root  mem       REG              254,0     27028     332280 /usr/lib/x86_64-linux-gnu/gconv/gconv-modules.cache
logcat    54321       root  mem       REG              254,0       258     320476 /usr/lib/locale/C.utf8/LC_IDENTIFICATION
logcat    54321       root  mem       REG              254,0    215000     332383 /usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2
logcat    54321       root    0r      CHR                1,3       0t0          3 /dev/null
logcat    54321       root    1w      CHR                1,3       0t0          3 /dev/null
logcat    54321       root    2w      CHR                1,3       0t0          3 /dev/null
logcat    54321       root    3w      REG               0,43         0          2 /logger/20261221-084500_kernlog
logcat    54321       root   10r      CHR                1,3       0t0          3 /dev/null
logcat    54321       root  251w     FIFO               0,15       0t0     711633 pipe:[711633]
toybox    54324       root  cwd       DIR              254,0      4096   10952978 /
toybox    54324       root  rtd       DIR              254,0      4096   10952978 /
toybox    54324       root  txt       REG              254,0    521792   10960224 /xbin/toybox
toybox    54324       root  mem       REG              254,0    521792   10960224 /xbin/toybox
toybox    54324       root  mem       REG              254,0    353616     320475 /usr/lib/locale/C.utf8/LC_CTYPE
toybox    54324       root  mem       REG              254,0   1926232     332835 /usr/lib/x86_64-linux-gnu/libc.so.6
toybox    54324       root  mem       REG              254,0    911904     333211 /usr/lib/x86_64-linux-gnu/libm.so.6
toybox    54324       root  mem       REG              254,0    206776     332867 /usr/lib/x86_64-linux-gnu/libcrypt.so.1.1.0
toybox    54324       root  mem       REG              254,0     27028     332280 /usr/lib/x86_64-linux-gnu/gconv/gconv-modules.cache
toybox    54324       root  mem       REG              254,0    215000     332383 /usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2
toybox    54324       root    0r      CHR                1,3       0t0          3 /dev/null
toybox    54324       root    1w      REG              254,0         0   10952876 /out/root.txt
toybox    54324       root    2w      CHR                1,3       0t0          3 /dev/null
toybox    54324       root    3r      DIR               0,42         0          1 /proc
toybox    54324       root    4r      DIR               0,42         0          1 /proc
toybox    54324       root    5r      DIR               0,42         8     732586 /proc/54324/fd
toybox    54324       root   10r      CHR                1,3       0t0          3 /dev/null
toybox    54324       root  251w     FIFO               0,15       0t0     711633 pipe:[711633]
logcat    123456     nobody  cwd       DIR              254,0      4096   10952978 /
logcat    123456     nobody  rtd       DIR              254,0      4096   10952978 /
logcat    123456     nobody  txt       REG              254,0     43888   10958235 /xbin/logcat
logcat    123456     nobody  mem       REG              254,0     43888   10958235 /xbin/logcat
logcat    123456     nobody  mem       REG              254,0    353616     320475 /usr/lib/locale/C.utf8/LC_CTYPE
logcat    123456     nobody  mem       REG              254,0        50     320482 /usr/lib/locale/C.utf8/LC_NUMERIC
logcat    123456     nobody  mem       REG              254,0      3360     320485 /usr/lib/locale/C.utf8/LC_TIME
logcat    123456     nobody  mem       REG              254,0      1406     320474 /usr/lib/locale/C.utf8/LC_COLLATE
logcat    123456     nobody  mem       REG              254,0       270     320480 /usr/lib/locale/C.utf8/LC_MONETARY
logcat    123456     nobody  mem       REG              254,0        48     320479 /usr/lib/locale/C.utf8/LC_MESSAGES/SYS_LC_MESSAGES
logcat    123456     nobody  mem       REG              254,0        34     320483 /usr/lib/locale/C.utf8/LC_PAPER
logcat    123456     nobody  mem       REG              254,0        62     320481 /usr/lib/locale/C.utf8/LC_NAME
logcat    123456     nobody  mem       REG              254,0   1926232     332835 /usr/lib/x86_64-linux-gnu/libc.so.6
logcat    123456     nobody  mem       REG              254,0       127     320473 /usr/lib/locale/C.utf8/LC_ADDRESS
logcat    123456     nobody  mem       REG              254,0        47     320484 /usr/lib/locale/C.utf8/LC_TELEPHONE
logcat    123456     nobody  mem       REG              254,0        23     320477 /usr/lib/locale/C.utf8/LC_MEASUREMENT
logcat    123456     nobody  mem       REG              254,0     27028     332280 /usr/lib/x86_64-linux-gnu/gconv/gconv-modules.cache
logcat    123456     nobody  mem       REG              254,0       258     320476 /usr/lib/locale/C.utf8/LC_IDENTIFICATION
logcat    123456     nobody  mem       REG              254,0    215000     332383 /usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2
logcat    123456     nobody    0r      CHR                1,3       0t0          3 /dev/null
logcat    123456     nobody    1w      CHR                1,3       0t0          3 /dev/null
logcat    123456     nobody    2w      CHR                1,3       0t0          3 /dev/null
logcat    123456     nobody    3w      REG               0,43         0          3 /logger/20261221-084500_mainlog
logcat    123456     nobody   10r      CHR                1,3       0t0          3 /dev/null
logcat    123456     nobody  251w     FIFO               0,15       0t0     711633 pipe:[711633]
logger_private_ 1234567     nobody  cwd       DIR              254,0      4096   10952978 /
logger_private_ 1234567     nobody  rtd       DIR              254,0      4096   10952978 /
logger_private_ 1234567     nobody  txt       REG              254,0     43888   10959282 /xbin/logger_private_capture
logger_private_ 1234567     nobody  mem       REG              254,0     43888   10959282 /xbin/logger_private_capture
logger_private_ 1234567     nobody  mem       REG              254,0    353616     320475 /usr/lib/locale/C.utf8/LC_CTYPE
logger_private_ 1234567     nobody  mem       REG              254,0        50     320482 /usr/lib/locale/C.utf8/LC_NUMERIC
logger_private_ 1234567     nobody  mem       REG              254,0      3360     320485 /usr/lib/locale/C.utf8/LC_TIME
logger_private_ 1234567     nobody  mem       REG              254,0      1406     320474 /usr/lib/locale/C.utf8/LC_COLLATE
logger_private_ 1234567     nobody  mem       REG              254,0       270     320480 /usr/lib/locale/C.utf8/LC_MONETARY
logger_private_ 1234567     nobody  mem       REG              254,0        48     320479 /usr/lib/locale/C.utf8/LC_MESSAGES/SYS_LC_MESSAGES
logger_private_ 1234567     nobody  mem       REG              254,0        34     320483 /usr/lib/locale/C.utf8/LC_PAPER
logger_private_ 1234567     nobody  mem       REG              254,0        62     320481 /usr/lib/locale/C.utf8/LC_NAME
logger_private_ 1234567     nobody  mem       REG              254,0   1926232     332835 /usr/lib/x86_64-linux-gnu/libc.so.6
logger_private_ 1234567     nobody  mem       REG              254,0       127     320473 /usr/lib/locale/C.utf8/LC_ADDRESS
logger_private_ 1234567     nobody  mem       REG              254,0        47     320484 /usr/lib/locale/C.utf8/LC_TELEPHONE
logger_private_ 1234567     nobody  mem       REG              254,0        23     320477 /usr/lib/locale/C.utf8/LC_MEASUREMENT
logger_private_ 1234567     nobody  mem       REG              254,0     27028     332280 /usr/lib/x86_64-linux-gnu/gconv/gconv-modules.cache
logger_private_ 1234567     nobody  mem       REG              254,0       258     320476 /usr/lib/locale/C.utf8/LC_IDENTIFICATION
logger_private_ 1234567     nobody  mem       REG              254,0    215000     332383 /usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2
logger_private_ 1234567     nobody    0r      CHR                1,3       0t0          3 /dev/null
logger_private_ 1234567     nobody    1w      CHR                1,3       0t0          3 /dev/null
logger_private_ 1234567     nobody    2w      CHR                1,3       0t0          3 /dev/null
logger_private_ 1234567     nobody    3w      REG               0,43         0          4 /logger/20261221-084501_main log with blanks
logger_private_ 1234567     nobody   10r      CHR                1,3       0t0          3 /dev/null
logger_private_ 1234567     nobody  251w     FIFO               0,15       0t0     711633 pipe:[711633]
a b       2000001     nobody  cwd       DIR              254,0      4096   10952978 /
a b       2000001     nobody  rtd       DIR              254,0      4096   10952978 /
a b       2000001     nobody  txt       REG              254,0     43888   10952865 /xbin/a b
a b       2000001     nobody  mem       REG              254,0     43888   10952865 /xbin/a b
a b       2000001     nobody  mem       REG              254,0    353616     320475 /usr/lib/locale/C.utf8/LC_CTYPE
a b       2000001     nobody  mem       REG              254,0        50     320482 /usr/lib/locale/C.utf8/LC_NUMERIC
a b       2000001     nobody  mem       REG              254,0      3360     320485 /usr/lib/locale/C.utf8/LC_TIME
a b       2000001     nobody  mem       REG              254,0      1406     320474 /usr/lib/locale/C.utf8/LC_COLLATE
a b       2000001     nobody  mem       REG              254,0       270     320480 /usr/lib/locale/C.utf8/LC_MONETARY
a b       2000001     nobody  mem       REG              254,0        48     320479 /usr/lib/locale/C.utf8/LC_MESSAGES/SYS_LC_MESSAGES
a b       2000001     nobody  mem       REG              254,0        34     320483 /usr/lib/locale/C.utf8/LC_PAPER
a b       2000001     nobody  mem       REG              254,0        62     320481 /usr/lib/locale/C.utf8/LC_NAME
a b       2000001     nobody  mem       REG              254,0   1926232     332835 /usr/lib/x86_64-linux-gnu/libc.so.6
a b       2000001     nobody  mem       REG              254,0       127     320473 /usr/lib/locale/C.utf8/LC_ADDRESS
a b       2000001     nobody  mem       REG              254,0        47     320484 /usr/lib/locale/C.utf8/LC_TELEPHONE
a b       2000001     nobody  mem       REG              254,0        23     320477 /usr/lib/locale/C.utf8/LC_MEASUREMENT
a b       2000001     nobody  mem       REG              254,0     27028     332280 /usr/lib/x86_64-linux-gnu/gconv/gconv-modules.cache
a b       2000001     nobody  mem       REG              254,0       258     320476 /usr/lib/locale/C.utf8/LC_IDENTIFICATION
a b       2000001     nobody  mem       REG              254,0    215000     332383 /usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2
a b       2000001     nobody    0r      CHR                1,3       0t0          3 /dev/null
a b       2000001     nobody    1w      CHR                1,3       0t0          3 /dev/null
a b       2000001     nobody    2w      CHR                1,3       0t0          3 /dev/null
a b       2000001     nobody    3w      REG               0,43         0          2 /logger/20261221-084500_kernlog
a b       2000001     nobody   10r      CHR                1,3       0t0          3 /dev/null
a b       2000001     nobody  251w     FIFO               0,15       0t0     711633 pipe:[711633]
logcat    4194201     nobody  cwd       DIR              254,0      4096   10952978 /
logcat    4194201     nobody  rtd       DIR              254,0      4096   10952978 /
logcat    4194201     nobody  txt       REG              254,0     43888   10958235 /xbin/logcat
logcat    4194201     nobody  mem       REG              254,0     43888   10958235 /xbin/logcat
logcat    4194201     nobody  mem       REG              254,0    353616     320475 /usr/lib/locale/C.utf8/LC_CTYPE
logcat    4194201     nobody  mem       REG              254,0        50     320482 /usr/lib/locale/C.utf8/LC_NUMERIC
logcat    4194201     nobody  mem       REG              254,0      3360     320485 /usr/lib/locale/C.utf8/LC_TIME
logcat    4194201     nobody  mem       REG              254,0      1406     320474 /usr/lib/locale/C.utf8/LC_COLLATE
logcat    4194201     nobody  mem       REG              254,0       270     320480 /usr/lib/locale/C.utf8/LC_MONETARY
logcat    4194201     nobody  mem       REG              254,0        48     320479 /usr/lib/locale/C.utf8/LC_MESSAGES/SYS_LC_MESSAGES
logcat    4194201     nobody  mem       REG              254,0        34     320483 /usr/lib/locale/C.utf8/LC_PAPER
logcat    4194201     nobody  mem       REG              254,0        62     320481 /usr/lib/locale/C.utf8/LC_NAME
logcat    4194201     nobody  mem       REG              254,0   1926232     332835 /usr/lib/x86_64-linux-gnu/libc.so.6
logcat    4194201     nobody  mem       REG              254,0       127     320473 /usr/lib/locale/C.utf8/LC_ADDRESS
logcat    4194201     nobody  mem       REG              254,0        47     320484 /usr/lib/locale/C.utf8/LC_TELEPHONE
logcat    4194201     nobody  mem       REG              254,0        23     320477 /usr/lib/locale/C.utf8/LC_MEASUREMENT
logcat    4194201     nobody  mem       REG              254,0     27028     332280 /usr/lib/x86_64-linux-gnu/gconv/gconv-modules.cache
logcat    4194201     nobody  mem       REG              254,0       258     320476 /usr/lib/locale/C.utf8/LC_IDENTIFICATION
logcat    4194201     nobody  mem       REG              254,0    215000     332383 /usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2
logcat    4194201     nobody    0r      CHR                1,3       0t0          3 /dev/null
logcat    4194201     nobody    1w      CHR                1,3       0t0          3 /dev/null
logcat    4194201     nobody    2w      CHR                1,3       0t0          3 /dev/null
logcat    4194201     nobody    3w      REG               0,43         0          6 /logger/20261221-084503_deleted_mainlog (deleted)
logcat    4194201     nobody   10r      CHR                1,3       0t0          3 /dev/null
logcat    4194201     nobody  251w     FIFO               0,15       0t0     711633 pipe:[711633]
)lsof";

// lsof run as nobody: root's processes give "(readlink: ...)" and
// "(opendir: ...)" lines.
inline constexpr char kAsOtherUser[] = R"lsof(COMMAND     PID       USER   FD      TYPE             DEVICE  SIZE/OFF       NODE NAME
bash          1       root  cwd   unknown                                         /proc/1/cwd (readlink: Permission denied)
bash          1       root  rtd   unknown                                         /proc/1/root (readlink: Permission denied)
bash          1       root  txt   unknown                                         /proc/1/exe (readlink: Permission denied)
bash          1       root NOFD   unknown                                         /proc/1/fd (opendir: Permission denied)
logcat      978     nobody  cwd       DIR              254,0      4096   10952978 /
logcat      978     nobody  rtd       DIR              254,0      4096   10952978 /
logcat      978     nobody  txt       REG              254,0     43888   10958235 /xbin/logcat
logcat      978     nobody  mem       REG              254,0     43888   10958235 /xbin/logcat
logcat      978     nobody  mem       REG              254,0    353616     320475 /usr/lib/locale/C.utf8/LC_CTYPE
logcat      978     nobody  mem       REG              254,0        50     320482 /usr/lib/locale/C.utf8/LC_NUMERIC
logcat      978     nobody  mem       REG              254,0      3360     320485 /usr/lib/locale/C.utf8/LC_TIME
logcat      978     nobody  mem       REG              254,0      1406     320474 /usr/lib/locale/C.utf8/LC_COLLATE
logcat      978     nobody  mem       REG              254,0       270     320480 /usr/lib/locale/C.utf8/LC_MONETARY
logcat      978     nobody  mem       REG              254,0        48     320479 /usr/lib/locale/C.utf8/LC_MESSAGES/SYS_LC_MESSAGES
logcat      978     nobody  mem       REG              254,0        34     320483 /usr/lib/locale/C.utf8/LC_PAPER
logcat      978     nobody  mem       REG              254,0        62     320481 /usr/lib/locale/C.utf8/LC_NAME
logcat      978     nobody  mem       REG              254,0   1926232     332835 /usr/lib/x86_64-linux-gnu/libc.so.6
logcat      978     nobody  mem       REG              254,0       127     320473 /usr/lib/locale/C.utf8/LC_ADDRESS
logcat      978     nobody  mem       REG              254,0        47     320484 /usr/lib/locale/C.utf8/LC_TELEPHONE
logcat      978     nobody  mem       REG              254,0        23     320477 /usr/lib/locale/C.utf8/LC_MEASUREMENT
logcat      978     nobody  mem       REG              254,0     27028     332280 /usr/lib/x86_64-linux-gnu/gconv/gconv-modules.cache
logcat      978     nobody  mem       REG              254,0       258     320476 /usr/lib/locale/C.utf8/LC_IDENTIFICATION
logcat      978     nobody  mem       REG              254,0    215000     332383 /usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2
logcat      978     nobody    0r      CHR                1,3       0t0          3 /dev/null
logcat      978     nobody    1w      CHR                1,3       0t0          3 /dev/null
logcat      978     nobody    2w      CHR                1,3       0t0          3 /dev/null
logcat      978     nobody    3w      REG               0,43         0          2 /logger/20261221-084500_kernlog
logcat      978     nobody   10r      CHR                1,3       0t0          3 /dev/null
logcat      978     nobody  251w     FIFO               0,15       0t0     711633 pipe:[711633]
logger_private_ 31001     nobody  cwd       DIR              254,0      4096   10952978 /
logger_private_ 31001     nobody  rtd       DIR              254,0      4096   10952978 /
logger_private_ 31001     nobody  txt       REG              254,0     43888   10959282 /xbin/logger_private_capture
logger_private_ 31001     nobody  mem       REG              254,0     43888   10959282 /xbin/logger_private_capture
logger_private_ 31001     nobody  mem       REG              254,0    353616     320475 /usr/lib/locale/C.utf8/LC_CTYPE
logger_private_ 31001     nobody  mem       REG              254,0        50     320482 /usr/lib/locale/C.utf8/LC_NUMERIC
logger_private_ 31001     nobody  mem       REG              254,0      3360     320485 /usr/lib/locale/C.utf8/LC_TIME
logger_private_ 31001     nobody  mem       REG              254,0      1406     320474 /usr/lib/locale/C.utf8/LC_COLLATE
logger_private_ 31001     nobody  mem       REG              254,0       270     320480 /usr/lib/locale/C.utf8/LC_MONETARY
logger_private_ 31001     nobody  mem       REG              254,0        48     320479 /usr/lib/locale/C.utf8/LC_MESSAGES/SYS_LC_MESSAGES
logger_private_ 31001     nobody  mem       REG              254,0        34     320483 /usr/lib/locale/C.utf8/LC_PAPER
logger_private_ 31001     nobody  mem       REG              254,0        62     320481 /usr/lib/locale/C.utf8/LC_NAME
logger_private_ 31001     nobody  mem       REG              254,0   1926232     332835 /usr/lib/x86_64-linux-gnu/libc.so.6
logger_private_ 31001     nobody  mem       REG              254,0       127     320473 /usr/lib/locale/C.utf8/LC_ADDRESS
logger_private_ 31001     nobody  mem       REG              254,0        47     320484 /usr/lib/locale/C.utf8/LC_TELEPHONE
logger_private_ 31001     nobody  mem       REG              254,0        23     320477 /usr/lib/locale/C.utf8/LC_MEASUREMENT
logger_private_ 31001     nobody  mem       REG              254,0     27028     332280 /usr/lib/x86_64-linux-gnu/gconv/gconv-modules.cache
logger_private_ 31001     nobody  mem       REG              254,0       258     320476 /usr/lib/locale/C.utf8/LC_IDENTIFICATION
logger_private_ 31001     nobody  mem       REG              254,0    215000     332383 /usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2
logger_private_ 31001     nobody    0r      CHR                1,3       0t0          3 /dev/null
logger_private_ 31001     nobody    1w      CHR                1,3       0t0          3 /dev/null
logger_private_ 31001     nobody    2w      CHR                1,3       0t0          3 /dev/null
logger_private_ 31001     nobody    3w      REG               0,43         0          5 /logger/20261221-084502_private_mainlog
logger_private_ 31001     nobody   10r      CHR                1,3       0t0          3 /dev/null
logger_private_ 31001     nobody  251w     FIFO               0,15       0t0     711633 pipe:[711633]
logcat    54321       root  cwd   unknown                                         /proc/54321/cwd (readlink: Permission denied)
logcat    54321       root  rtd   unknown                                         /proc/54321/root (readlink: Permission denied)
logcat    54321       root  txt   unknown                                         /proc/54321/exe (readlink: Permission denied)
logcat    54321       root NOFD   unknown                                         /proc/54321/fd (opendir: Permission denied)
toybox    54325     nobody  cwd       DIR              254,0      4096   10952978 /
toybox    54325     nobody  rtd       DIR              254,0      4096   10952978 /
toybox    54325     nobody  txt       REG              254,0    521792   10960224 /xbin/toybox
toybox    54325     nobody  mem       REG              254,0    521792   10960224 /xbin/toybox
toybox    54325     nobody  mem       REG              254,0    353616     320475 /usr/lib/locale/C.utf8/LC_CTYPE
toybox    54325     nobody  mem       REG              254,0   1926232     332835 /usr/lib/x86_64-linux-gnu/libc.so.6
toybox    54325     nobody  mem       REG              254,0    911904     333211 /usr/lib/x86_64-linux-gnu/libm.so.6
toybox    54325     nobody  mem       REG              254,0    206776     332867 /usr/lib/x86_64-linux-gnu/libcrypt.so.1.1.0
toybox    54325     nobody  mem       REG              254,0     27028     332280 /usr/lib/x86_64-linux-gnu/gconv/gconv-modules.cache
toybox    54325     nobody  mem       REG              254,0    215000     332383 /usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2
toybox    54325     nobody    0r      CHR                1,3       0t0          3 /dev/null
toybox    54325     nobody    1w      REG              254,0         0   10952828 /out/nobody.txt
toybox    54325     nobody    2w      REG              254,0         0   10952840 /out/nobody.err
toybox    54325     nobody    3r      DIR               0,42         0          1 /proc
toybox    54325     nobody    4r      DIR               0,42         0          1 /proc
toybox    54325     nobody    5r      DIR               0,42         8     722378 /proc/54325/fd
toybox    54325     nobody   10r      CHR                1,3       0t0          3 /dev/null
toybox    54325     nobody  251w     FIFO               0,15       0t0     711633 pipe:[711633]
logcat    123456     nobody  cwd       DIR              254,0      4096   10952978 /
logcat    123456     nobody  rtd       DIR              254,0      4096   10952978 /
logcat    123456     nobody  txt       REG              254,0     43888   10958235 /xbin/logcat
logcat    123456     nobody  mem       REG              254,0     43888   10958235 /xbin/logcat
logcat    123456     nobody  mem       REG              254,0    353616     320475 /usr/lib/locale/C.utf8/LC_CTYPE
logcat    123456     nobody  mem       REG              254,0        50     320482 /usr/lib/locale/C.utf8/LC_NUMERIC
logcat    123456     nobody  mem       REG              254,0      3360     320485 /usr/lib/locale/C.utf8/LC_TIME
logcat    123456     nobody  mem       REG              254,0      1406     320474 /usr/lib/locale/C.utf8/LC_COLLATE
logcat    123456     nobody  mem       REG              254,0       270     320480 /usr/lib/locale/C.utf8/LC_MONETARY
logcat    123456     nobody  mem       REG              254,0        48     320479 /usr/lib/locale/C.utf8/LC_MESSAGES/SYS_LC_MESSAGES
logcat    123456     nobody  mem       REG              254,0        34     320483 /usr/lib/locale/C.utf8/LC_PAPER
logcat    123456     nobody  mem       REG              254,0        62     320481 /usr/lib/locale/C.utf8/LC_NAME
logcat    123456     nobody  mem       REG              254,0   1926232     332835 /usr/lib/x86_64-linux-gnu/libc.so.6
logcat    123456     nobody  mem       REG              254,0       127     320473 /usr/lib/locale/C.utf8/LC_ADDRESS
logcat    123456     nobody  mem       REG              254,0        47     320484 /usr/lib/locale/C.utf8/LC_TELEPHONE
logcat    123456     nobody  mem       REG              254,0        23     320477 /usr/lib/locale/C.utf8/LC_MEASUREMENT
logcat    123456     nobody  mem       REG              254,0     27028     332280 /usr/lib/x86_64-linux-gnu/gconv/gconv-modules.cache
logcat    123456     nobody  mem       REG              254,0       258     320476 /usr/lib/locale/C.utf8/LC_IDENTIFICATION
logcat    123456     nobody  mem       REG              254,0    215000     332383 /usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2
logcat    123456     nobody    0r      CHR                1,3       0t0          3 /dev/null
logcat    123456     nobody    1w      CHR                1,3       0t0          3 /dev/null
logcat    123456     nobody    2w      CHR                1,3       0t0          3 /dev/null
logcat    123456     nobody    3w      REG               0,43         0          3 /logger/20261221-084500_mainlog
logcat    123456     nobody   10r      CHR                1,3       0t0          3 /dev/null
logcat    123456     nobody  251w     FIFO               0,15       0t0     711633 pipe:[711633]
logger_private_ 1234567     nobody  cwd       DIR              254,0      4096   10952978 /
logger_private_ 1234567     nobody  rtd       DIR              254,0      4096   10952978 /
logger_private_ 1234567     nobody  txt       REG              254,0     43888   10959282 /xbin/logger_private_capture
logger_private_ 1234567     nobody  mem       REG              254,0     43888   10959282 /xbin/logger_private_capture
logger_private_ 1234567     nobody  mem       REG              254,0    353616     320475 /usr/lib/locale/C.utf8/LC_CTYPE
logger_private_ 1234567     nobody  mem       REG              254,0        50     320482 /usr/lib/locale/C.utf8/LC_NUMERIC
logger_private_ 1234567     nobody  mem       REG              254,0      3360     320485 /usr/lib/locale/C.utf8/LC_TIME
logger_private_ 1234567     nobody  mem       REG              254,0      1406     320474 /usr/lib/locale/C.utf8/LC_COLLATE
logger_private_ 1234567     nobody  mem       REG              254,0       270     320480 /usr/lib/locale/C.utf8/LC_MONETARY
logger_private_ 1234567     nobody  mem       REG              254,0        48     320479 /usr/lib/locale/C.utf8/LC_MESSAGES/SYS_LC_MESSAGES
logger_private_ 1234567     nobody  mem       REG              254,0        34     320483 /usr/lib/locale/C.utf8/LC_PAPER
logger_private_ 1234567     nobody  mem       REG              254,0        62     320481 /usr/lib/locale/C.utf8/LC_NAME
logger_private_ 1234567     nobody  mem       REG              254,0   1926232     332835 /usr/lib/x86_64-linux-gnu/libc.so.6
logger_private_ 1234567     nobody  mem       REG              254,0       127     320473 /usr/lib/locale/C.utf8/LC_ADDRESS
logger_private_ 1234567     nobody  mem       REG              254,0        47     320484 /usr/lib/locale/C.utf8/LC_TELEPHONE
logger_private_ 1234567     nobody  mem       REG              254,0        23     320477 /usr/lib/locale/C.utf8/LC_MEASUREMENT
logger_private_ 1234567     nobody  mem       REG              254,0     27028     332280 /usr/lib/x86_64-linux-gnu/gconv/gconv-modules.cache
logger_private_ 1234567     nobody  mem       REG              254,0       258     320476 /usr/lib/locale/C.utf8/LC_IDENTIFICATION
logger_private_ 1234567     nobody  mem       REG              254,0    215000     332383 /usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2
logger_private_ 1234567     nobody    0r      CHR                1,3       0t0          3 /dev/null
logger_private_ 1234567     nobody    1w      CHR                1,3       0t0          3 /dev/null
logger_private_ 1234567     nobody    2w      CHR                1,3       0t0          3 /dev/null
logger_private_ 1234567     nobody    3w      REG               0,43         0          4 /logger/20261221-084501_main log with blanks
logger_private_ 1234567     nobody   10r      CHR                1,3       0t0          3 /dev/null
logger_private_ 1234567     nobody  251w     FIFO               0,15       0t0     711633 pipe:[711633]
a b       2000001     nobody  cwd       DIR              254,0      4096   10952978 /
a b       2000001     nobody  rtd       DIR              254,0      4096   10952978 /
a b       2000001     nobody  txt       REG              254,0     43888   10952865 /xbin/a b
a b       2000001     nobody  mem       REG              254,0     43888   10952865 /xbin/a b
a b       2000001     nobody  mem       REG              254,0    353616     320475 /usr/lib/locale/C.utf8/LC_CTYPE
a b       2000001     nobody  mem       REG              254,0        50     320482 /usr/lib/locale/C.utf8/LC_NUMERIC
a b       2000001     nobody  mem       REG              254,0      3360     320485 /usr/lib/locale/C.utf8/LC_TIME
a b       2000001     nobody  mem       REG              254,0      1406     320474 /usr/lib/locale/C.utf8/LC_COLLATE
a b       2000001     nobody  mem       REG              254,0       270     320480 /usr/lib/locale/C.utf8/LC_MONETARY
a b       2000001     nobody  mem       REG              254,0        48     320479 /usr/lib/locale/C.utf8/LC_MESSAGES/SYS_LC_MESSAGES
a b       2000001     nobody  mem       REG              254,0        34     320483 /usr/lib/locale/C.utf8/LC_PAPER
a b       2000001     nobody  mem       REG              254,0        62     320481 /usr/lib/locale/C.utf8/LC_NAME
a b       2000001     nobody  mem       REG              254,0   1926232     332835 /usr/lib/x86_64-linux-gnu/libc.so.6
a b       2000001     nobody  mem       REG              254,0       127     320473 /usr/lib/locale/C.utf8/LC_ADDRESS
a b       2000001     nobody  mem       REG              254,0        47     320484 /usr/lib/locale/C.utf8/LC_TELEPHONE
a b       2000001     nobody  mem       REG              254,0        23     320477 /usr/lib/locale/C.utf8/LC_MEASUREMENT
a b       2000001     nobody  mem       REG              254,0     27028     332280 /usr/lib/x86_64-linux-gnu/gconv/gconv-modules.cache
a b       2000001     nobody  mem       REG              254,0       258     320476 /usr/lib/locale/C.utf8/LC_IDENTIFICATION
a b       2000001     nobody  mem       REG              254,0    215000     332383 /usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2
a b       2000001     nobody    0r      CHR                1,3       0t0          3 /dev/null
a b       2000001     nobody    1w      CHR                1,3       0t0          3 /dev/null
a b       2000001     nobody    2w      CHR                1,3       0t0          3 /dev/null
a b       2000001     nobody    3w      REG               0,43         0          2 /logger/20261221-084500_kernlog
a b       2000001     nobody   10r      CHR                1,3       0t0          3 /dev/null
a b       2000001     nobody  251w     FIFO               0,15       0t0     711633 pipe:[711633]
logcat    4194201     nobody  cwd       DIR              254,0      4096   10952978 /
logcat    4194201     nobody  rtd       DIR              254,0      4096   10952978 /
logcat    4194201     nobody  txt       REG              254,0     43888   10958235 /xbin/logcat
logcat    4194201     nobody  mem       REG              254,0     43888   10958235 /xbin/logcat
logcat    4194201     nobody  mem       REG              254,0    353616     320475 /usr/lib/locale/C.utf8/LC_CTYPE
logcat    4194201     nobody  mem       REG              254,0        50     320482 /usr/lib/locale/C.utf8/LC_NUMERIC
logcat    4194201     nobody  mem       REG              254,0      3360     320485 /usr/lib/locale/C.utf8/LC_TIME
logcat    4194201     nobody  mem       REG              254,0      1406     320474 /usr/lib/locale/C.utf8/LC_COLLATE
logcat    4194201     nobody  mem       REG              254,0       270     320480 /usr/lib/locale/C.utf8/LC_MONETARY
logcat    4194201     nobody  mem       REG              254,0        48     320479 /usr/lib/locale/C.utf8/LC_MESSAGES/SYS_LC_MESSAGES
logcat    4194201     nobody  mem       REG              254,0        34     320483 /usr/lib/locale/C.utf8/LC_PAPER
logcat    4194201     nobody  mem       REG              254,0        62     320481 /usr/lib/locale/C.utf8/LC_NAME
logcat    4194201     nobody  mem       REG              254,0   1926232     332835 /usr/lib/x86_64-linux-gnu/libc.so.6
logcat    4194201     nobody  mem       REG              254,0       127     320473 /usr/lib/locale/C.utf8/LC_ADDRESS
logcat    4194201     nobody  mem       REG              254,0        47     320484 /usr/lib/locale/C.utf8/LC_TELEPHONE
logcat    4194201     nobody  mem       REG              254,0        23     320477 /usr/lib/locale/C.utf8/LC_MEASUREMENT
logcat    4194201     nobody  mem       REG              254,0     27028     332280 /usr/lib/x86_64-linux-gnu/gconv/gconv-modules.cache
logcat    4194201     nobody  mem       REG              254,0       258     320476 /usr/lib/locale/C.utf8/LC_IDENTIFICATION
logcat    4194201     nobody  mem       REG              254,0    215000     332383 /usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2
logcat    4194201     nobody    0r      CHR                1,3       0t0          3 /dev/null
logcat    4194201     nobody    1w      CHR                1,3       0t0          3 /dev/null
logcat    4194201     nobody    2w      CHR                1,3       0t0          3 /dev/null
logcat    4194201     nobody    3w      REG               0,43         0          6 /logger/20261221-084503_deleted_mainlog (deleted)
logcat    4194201     nobody   10r      CHR                1,3       0t0          3 /dev/null
logcat    4194201     nobody  251w     FIFO               0,15       0t0     711633 pipe:[711633]
)lsof";

}  // namespace toybox_lsof
