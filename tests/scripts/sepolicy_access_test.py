#!/usr/bin/env python3
"""sepolicy_access_test - the access check on small fixtures (no policy, no
box): labels (sepolicy_labels.py), strace lines read into a device's
accesses (strace_accesses.py), init's accesses from the fstab line and rc,
the decision of each access and the unused grants (sepolicy_access.py).
    sepolicy_access_test.py SCRIPTS_DIR
"""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, sys.argv.pop(1))
import sepolicy_access as sa  # noqa: E402
import sepolicy_labels as lb  # noqa: E402
import strace_accesses as st  # noqa: E402

FILE_CONTEXTS = """\
/                       u:object_r:rootfs:s0
/(.*)?                  u:object_r:rootfs:s0
/data                   u:object_r:system_data_root_file:s0
/data/(.*)?             u:object_r:system_data_file:s0
/proc                   u:object_r:rootfs:s0
/(system_ext|system/system_ext)(/.*)?          u:object_r:system_file:s0
/(system_ext|system/system_ext)/bin/privlog    u:object_r:privlog_exec:s0
/system(/.*)?           u:object_r:system_file:s0
/system/bin/toybox      u:object_r:toolbox_exec:s0
/logger(/.*)?           u:object_r:logger_data_file:s0
/logger/run -d          u:object_r:rootfs:s0
"""
GENFS = "genfscon proc / u:object_r:proc:s0\n" \
        "genfscon sysfs /devices/platform/qemlo_oops/oops_log u:object_r:sysfs_qemlo_oops:s0\n"
PROPS = """\
ctl.                      u:object_r:ctl_default_prop:s0
ctl.start$logger_kernel   u:object_r:privlog_ctl_prop:s0 exact string
save_log_state            u:object_r:privlog_prop:s0 exact string
"""
SEAPP = "user=_app seinfo=platform name=com.kestronvel.logcopyservice domain=platform_app " \
        "type=logcopyservice_app_data_file levelFrom=all\n"
COPY_DIR = '/data/data/com.kestronvel.logcopyservice'


def model():
    return lb.Model(lb.FileContexts(lb.parse_file_contexts(FILE_CONTEXTS)), lb.parse_genfs(GENFS),
                    lb.parse_property_contexts(PROPS), lb.parse_seapp_types(SEAPP),
                    {'com.kestronvel.logcopyservice': 10055})


class Labels(unittest.TestCase):
    def test_paths_take_the_most_specific_line(self):
        m = model()
        cases = [
            ('/system_ext/bin/privlog', 'file', 'privlog_exec'),       # the longer stem over (/.*)?
            ('/system/bin/toybox', 'file', 'toolbox_exec'),            # an exact path over a regex
            ('/system/bin/ls', 'lnk_file', 'system_file'),
            ('/data', 'dir', 'system_data_root_file'),
            ('/data/system.notfirstrun', 'file', 'system_data_file'),
            ('/logger/run', 'dir', 'rootfs'),                          # -d: only a directory
            ('/logger/run', 'file', 'logger_data_file'),
            ('/proc', 'dir', 'proc'),                                  # genfs, not the root's line
            ('/sys/devices/platform/qemlo_oops/oops_log', 'file', 'sysfs_qemlo_oops'),
        ]
        for path, cls, want in cases:
            with self.subTest(path=path, cls=cls):
                self.assertEqual(sa.ctx_type(m.label(path, cls)), want)

    def test_an_app_directory_has_the_apps_type_and_categories_until_privlog_makes_a_file(self):
        m = model()
        self.assertEqual(m.label(COPY_DIR, 'dir'), 'u:object_r:logcopyservice_app_data_file:s0:c55,c256,c512,c768')
        m.created.add(COPY_DIR + '/x')
        self.assertEqual(m.label(COPY_DIR + '/x', 'file'), 'u:object_r:logcopyservice_app_data_file:s0')

    def test_a_property_takes_its_exact_line_else_its_longest_prefix(self):
        m = model()
        self.assertEqual(sa.ctx_type(m.prop('ctl.start$logger_kernel')), 'privlog_ctl_prop')
        self.assertEqual(sa.ctx_type(m.prop('ctl.start$other')), 'ctl_default_prop')
        self.assertEqual(sa.ctx_type(m.prop('save_log_state')), 'privlog_prop')


# One privlog run as strace -ff shows it: the exec, a flag made, a start
# of capture, a file removed, a copy renamed over an older one and handed
# over, lsof of a capture service (box pid 14) and of the box's init, the
# kill, df of the partition and of /proc, a tool run.
TRACE = """\
execve("/system/sim/privlog-devsim", ["/system/sim/privlog-devsim", "exec-as", "1007"], 0x1 /* 4 vars */) = 0
newfstatat(AT_FDCWD</>, "/logger/flag", 0x7ffe, AT_SYMLINK_NOFOLLOW) = -1 ENOENT (No such file or directory)
execve("/system_ext/bin/privlog", ["/system_ext/bin/privlog", "private"], 0x7f /* 45 vars */) = 0
getpid()                          = 7 /* 24055 in strace's PID NS */
openat(AT_FDCWD</>, "/logger/boot_flag", O_WRONLY|O_CREAT|O_EXCL|O_NOFOLLOW|O_CLOEXEC, 0666) = 4</logger/boot_flag>
write(4</dev/properties.log>, "ctl.start=logger_kernel\\n", 24) = 24
openat(AT_FDCWD</>, "/dev/properties/save_log_state", O_RDONLY|O_CLOEXEC) = 4</dev/properties/save_log_state>
write(3</dev/log/main>, "12-21 08:56:49.759     7     7 E logger  : loggger\\n", 51) = 51
unlinkat(AT_FDCWD</>, "/logger/20200101-000000_kernlog", 0) = 0
newfstatat(AT_FDCWD</>, "/data/data/com.kestronvel.logcopyservice/old", {st_mode=S_IFREG|0644, st_size=1, ...}, AT_SYMLINK_NOFOLLOW) = 0
openat(5</data/data/com.kestronvel.logcopyservice>, ".copy.7", O_WRONLY|O_CREAT|O_EXCL|O_CLOEXEC, 0600) = 6</data/data/com.kestronvel.logcopyservice/.copy.7>
renameat(5</data/data/com.kestronvel.logcopyservice>, ".copy.7", 5</data/data/com.kestronvel.logcopyservice>, "old") = 0
fchown(6</data/data/com.kestronvel.logcopyservice/old>, 10055, 10055) = 0
readlinkat(AT_FDCWD</>, "/proc/14/fd/3", "/logger/kernlog_1", 4095) = 17
newfstatat(AT_FDCWD</>, "/proc/14/fd/3", {st_mode=S_IFREG|0600, st_size=5, ...}, 0) = 0
openat(AT_FDCWD</>, "/proc/1/fd", O_RDONLY|O_NONBLOCK|O_CLOEXEC|O_DIRECTORY) = -1 EACCES (Permission denied)
kill(14 /* 24100 in strace's PID NS */, SIGKILL) = 0
statfs("/logger", {f_type=EXT2_SUPER_MAGIC, ...}) = 0
statfs("/proc", {f_type=PROC_SUPER_MAGIC, ...}) = 0
execve("/system/bin/ls", ["/system/bin/ls", "/logger/"], 0x1 /* 4 vars */) = 0
"""


def derive(trace, domains):
    procs = {100: st.Process(100)}
    procs[100].lines = trace.splitlines()
    st.link_processes(procs)
    return st.Deriver(model(), procs, domains).run(100)


def keys(accesses, needed=None):
    return {(sa.ctx_type(a.scon), sa.ctx_type(a.tcon), a.tclass, a.perm)
            for a in accesses if needed is None or a.needed == needed}


class Accesses(unittest.TestCase):
    def setUp(self):
        self.accesses = derive(TRACE, {1: st.INIT_DOMAIN, 14: st.CAPTURE_DOMAIN})
        self.needed = keys(self.accesses, True)
        self.unneeded = keys(self.accesses, False)

    def test_calls_become_the_checks_a_device_makes(self):
        want = {
            ('privlog', 'logger_data_file', 'dir', 'search'),
            ('privlog', 'logger_data_file', 'dir', 'add_name'),
            ('privlog', 'logger_data_file', 'file', 'create'),
            ('privlog', 'logger_data_file', 'file', 'write'),
            ('privlog', 'privlog_ctl_prop', 'property_service', 'set'),
            ('privlog', 'property_socket', 'sock_file', 'write'),
            ('privlog', 'init', 'unix_stream_socket', 'connectto'),
            ('privlog', 'privlog_prop', 'file', 'read'),
            ('privlog', 'logdw_socket', 'sock_file', 'write'),
            ('privlog', 'logger_data_file', 'dir', 'remove_name'),
            ('privlog', 'logger_data_file', 'file', 'unlink'),
            ('privlog', 'logcopyservice_app_data_file', 'file', 'rename'),
            ('privlog', 'logcopyservice_app_data_file', 'file', 'unlink'),   # the older copy it replaced
            ('privlog', 'logcopyservice_app_data_file', 'file', 'setattr'),
            ('privlog', 'logger_capture', 'lnk_file', 'read'),
            ('privlog', 'logger_capture', 'file', 'read'),                   # the ptrace read check
            ('privlog', 'logger_data_file', 'file', 'getattr'),              # the stat through the fd link
            ('privlog', 'logger_capture', 'process', 'sigkill'),
            ('privlog', 'labeledfs', 'filesystem', 'getattr'),
            ('privlog', 'system_file', 'lnk_file', 'read'),
            ('privlog', 'toolbox_exec', 'file', 'execute_no_trans'),
        }
        self.assertEqual(want - self.needed, set())

    def test_what_lsof_and_df_touch_beyond_the_capture_files_is_not_needed(self):
        self.assertIn(('privlog', 'init', 'dir', 'search'), self.unneeded)
        self.assertIn(('privlog', 'privlog', 'capability', 'sys_ptrace'), self.unneeded)
        self.assertIn(('privlog', 'proc', 'filesystem', 'getattr'), self.unneeded)
        self.assertNotIn(('privlog', 'proc', 'filesystem', 'getattr'), self.needed)

    def test_nothing_before_the_exec_of_privlog_counts(self):
        self.assertFalse(any('/logger/flag' in a.why for a in self.accesses))

    def test_the_old_copy_is_made_at_privlogs_level_and_the_directory_keeps_the_apps(self):
        levels = {(a.tclass, a.tcon.split(':', 3)[3]) for a in self.accesses
                  if 'logcopyservice' in a.tcon and a.perm in ('create', 'add_name')}
        self.assertEqual(levels, {('file', 's0'), ('dir', 's0:c55,c256,c512,c768')})


# privlog (host pid 100) running the device's lsof (101) and df (102).
TOOLS_PARENT = """\
execve("/system_ext/bin/privlog", ["/system_ext/bin/privlog", "private"], 0x7f /* 45 vars */) = 0
clone(child_stack=NULL, flags=SIGCHLD) = 101
clone(child_stack=NULL, flags=SIGCHLD) = 102
"""
LSOF = """\
execve("/system/bin/lsof", ["/system/bin/lsof"], 0x2e /* 13 vars */) = 0
newfstatat(3</proc>, "meminfo", {st_mode=S_IFREG|0444, st_size=0, ...}, AT_SYMLINK_NOFOLLOW) = 0
newfstatat(3</proc>, "net", {st_mode=S_IFLNK|0777, st_size=0, ...}, AT_SYMLINK_NOFOLLOW) = 0
readlinkat(AT_FDCWD</>, "/proc/net", "self/net", 64) = 8
readlinkat(AT_FDCWD</>, "/proc/14/fd/3", "/logger/kernlog_1", 64) = 17
newfstatat(AT_FDCWD</>, "/proc/14/fd/3", {st_mode=S_IFREG|0600, st_size=5, ...}, 0) = 0
"""
DF = """\
execve("/system/bin/df", ["/system/bin/df"], 0x2e /* 13 vars */) = 0
newfstatat(AT_FDCWD</>, "/logger", {st_mode=S_IFDIR|0770, st_size=4096, ...}, 0) = 0
statfs("/logger", {f_type=EXT2_SUPER_MAGIC, ...}) = 0
newfstatat(AT_FDCWD</>, "/proc", {st_mode=S_IFDIR|0555, st_size=0, ...}, 0) = 0
statfs("/proc", {f_type=PROC_SUPER_MAGIC, ...}) = 0
newfstatat(AT_FDCWD</>, "/system_ext/bin/logger_capture.sh", {st_mode=S_IFREG|0755, st_size=1, ...}, 0) = 0
statfs("/system_ext/bin/logger_capture.sh", {f_type=EXT2_SUPER_MAGIC, ...}) = 0
"""


class ToolsOfTheDevice(unittest.TestCase):
    def setUp(self):
        procs = {pid: st.Process(pid) for pid in (100, 101, 102)}
        for pid, text in ((100, TOOLS_PARENT), (101, LSOF), (102, DF)):
            procs[pid].lines = text.splitlines()
        st.link_processes(procs)
        self.accesses = st.Deriver(model(), procs, {14: st.CAPTURE_DOMAIN}).run(100)

    def test_lsof_needs_only_the_capture_services_entries_of_proc(self):
        # Only the lookup through /proc itself.
        self.assertEqual({k for k in keys(self.accesses, True) if k[1] == 'proc'},
                         {('privlog', 'proc', 'dir', 'search')})
        self.assertLessEqual({('privlog', 'proc', 'file', 'getattr'), ('privlog', 'proc', 'lnk_file', 'read')},
                             keys(self.accesses, False))
        self.assertLessEqual({('privlog', 'logger_capture', 'file', 'read'),
                              ('privlog', 'logger_data_file', 'file', 'getattr')}, keys(self.accesses, True))

    def test_df_needs_the_partition_and_not_the_boxs_own_mounts(self):
        stats = {a.why: a.needed for a in self.accesses if a.why.startswith(('stat /', 'df /')) and
                 a.perm == 'getattr' and a.tclass == 'dir'}
        self.assertEqual(stats, {'stat /logger': True, 'df /logger': True, 'stat /proc': False, 'df /proc': False})


class CaptureServices(unittest.TestCase):
    def test_the_wrapper_its_logcat_and_its_children_are_the_services(self):
        procs = {pid: st.Process(pid) for pid in (200, 201, 202, 203)}
        procs[200].lines = [
            'execve("/system/sim/privlog-devsim", ["/system/sim/privlog-devsim", "exec-as"], 0x1) = 0',
            'execve("/system_ext/bin/logger_capture.sh", ["/system_ext/bin/logger_capture.sh", "kernlog"], 0x1) = 0',
            'getpid() = 14 /* 200 in strace\'s PID NS */',
            'clone(child_stack=NULL, flags=SIGCHLD) = 201',
            'execve("/system/bin/logcat", ["logcat", "-f", "/logger/x"], 0x1) = 0']
        procs[201].lines = ['getpid() = 15 /* 201 in strace\'s PID NS */',
                            'execve("/system/bin/date", ["date", "-u"], 0x1) = 0']
        procs[202].lines = ['execve("/system/sim/privlog-devsim", ["/system/sim/privlog-devsim", "exec-as"], 0x1) = 0',
                            'execve("/system_ext/bin/privlog", ["/system_ext/bin/privlog", "private"], 0x1) = 0',
                            'getpid() = 7 /* 202 in strace\'s PID NS */']
        procs[203].lines = ['getpid() = 1 /* 203 in strace\'s PID NS */']
        st.link_processes(procs)
        self.assertEqual(st.box_domains(procs), {14: st.CAPTURE_DOMAIN, 15: st.CAPTURE_DOMAIN,
                                                 7: st.PRIVLOG_DOMAIN, 1: st.INIT_DOMAIN})


FSTAB = "/dev/block/by-name/logger /logger ext4 noatime wait\n"
RC = """\
on post-fs-data
    restorecon_recursive /logger
    chown log log /logger

service privlog_boot /system_ext/bin/privlog private
    user log
"""


class InitAccesses(unittest.TestCase):
    def test_fstab_post_fs_data_and_service_start(self):
        got = keys(sa.init_accesses(model(), FSTAB, RC))
        for want in [('init', 'logger_data_file', 'dir', 'mounton'),
                     ('init', 'labeledfs', 'filesystem', 'mount'),
                     ('init', 'unlabeled', 'file', 'relabelfrom'),
                     ('init', 'logger_data_file', 'file', 'relabelto'),
                     ('logger_data_file', 'labeledfs', 'filesystem', 'associate'),
                     ('init', 'logger_data_file', 'dir', 'setattr'),
                     ('init', 'privlog', 'process', 'transition'),
                     ('privlog', 'privlog_exec', 'file', 'entrypoint')]:
            with self.subTest(want=want):
                self.assertIn(want, got)

    def test_no_fstab_line_no_mount(self):
        got = keys(sa.init_accesses(model(), "/dev/block/by-name/x /other ext4 noatime wait\n", RC))
        self.assertNotIn(('init', 'logger_data_file', 'dir', 'mounton'), got)


class Decision(unittest.TestCase):
    def test_needed_denials_fail_unneeded_ones_must_be_quiet(self):
        A = st.Access
        accesses = [A('u:r:privlog:s0', 'u:object_r:a:s0', 'file', 'read', True, ''),
                    A('u:r:privlog:s0', 'u:object_r:b:s0', 'file', 'read', True, ''),
                    A('u:r:privlog:s0', 'u:r:init:s0', 'dir', 'search', False, ''),
                    A('u:r:privlog:s0', 'u:r:vold:s0', 'dir', 'search', False, ''),
                    A('u:r:privlog:s0', 'u:object_r:b:s0', 'file', 'read', False, '')]
        denied, quiet, loud, allowed = sa.decide(
            accesses, lambda s, t, c, p: t == 'u:object_r:a:s0', lambda s, t, c, p: t == 'init')
        self.assertEqual([a.tcon for a in denied], ['u:object_r:b:s0'])  # one access, needed wins
        self.assertEqual([a.tcon for a in quiet], ['u:r:init:s0'])
        self.assertEqual([a.tcon for a in loud], ['u:r:vold:s0'])
        self.assertEqual([a.tcon for a in allowed], ['u:object_r:a:s0'])


class FolderRules(unittest.TestCase):
    def test_rules_of_the_folder_and_their_unused_permissions(self):
        with tempfile.TemporaryDirectory() as d:
            folder = os.path.join(d, 'sepolicy')
            conf = ('#line 1 "/plat/private/domain.te"\nallow privlog x:file read;\n'
                    '#line 3 "%s/privlog.te"\n'
                    'allow privlog logger_data_file:file { { getattr open } { write } };\n'
                    'allow privlog logger_capture:{ file lnk_file } read;\n'
                    'allow platform_app logger_data_file:file read;\n' % folder)
            rules = sa.folder_rules(conf, folder)
            self.assertEqual([(r[0], r[1]) for r in rules],
                             [('sepolicy/privlog.te', 3), ('sepolicy/privlog.te', 4), ('sepolicy/privlog.te', 5)])
            self.assertEqual(rules[1][5], ['file', 'lnk_file'])
            used = {('privlog', 'logger_data_file', 'file', 'open'), ('privlog', 'logger_capture', 'lnk_file', 'read')}
            idle = sa.unused_grants(rules, used, lambda n: [n], {'privlog'})
            self.assertEqual([(line, perms) for _, line, _, perms in idle], [(3, ['getattr', 'write'])])


if __name__ == '__main__':
    unittest.main()
