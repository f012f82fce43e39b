"""strace_accesses - the accesses a device's kernel checks for the system
calls of one privlog run, read from `strace -ff -y --pidns-translation`
files.  Calls on the box's stand-ins become the device objects they stand
for; the build machine's own files are counted and left out.  Used by
scripts/sepolicy_access.py.
"""
import collections
import os
import re

CALL = re.compile(r'^(?P<name>[a-z0-9_]+)\((?P<args>.*)\)\s+=\s+(?P<ret>.*)$')
FD_PATH = re.compile(r'^(-?\d+|AT_FDCWD)<(.*)>$')
TRANSLATED = re.compile(r'^(\d+) /\* (\d+) in strace\'s PID NS \*/')


def split_args(text):
    """The top-level arguments of a call as strace prints them."""
    args, depth, cur, quote, esc = [], 0, [], False, False
    for ch in text:
        if quote:
            cur.append(ch)
            if esc:
                esc = False
            elif ch == '\\':
                esc = True
            elif ch == '"':
                quote = False
            continue
        if ch == '"':
            quote = True
        elif ch in '[{(<':
            depth += 1
        elif ch in ']})>':
            depth -= 1
        elif ch == ',' and depth == 0:
            args.append(''.join(cur).strip())
            cur = []
            continue
        cur.append(ch)
    if cur or args:
        args.append(''.join(cur).strip())
    return args


def unquote(arg):
    """The bytes of a quoted strace string, as text ("..." after -s cut)."""
    if not arg.startswith('"'):
        return None
    body = arg[1:arg.rindex('"')] if arg.count('"') >= 2 else arg[1:]
    return bytes(body, 'utf-8').decode('unicode_escape', errors='replace')


def parse_line(line):
    """(call, args, return text) of one line of a -ff file, or None."""
    m = CALL.match(line.rstrip('\n'))
    if not m:
        return None
    return m.group('name'), split_args(m.group('args')), m.group('ret')


def fd_path(arg):
    """The path strace -y shows for a descriptor argument, or None."""
    m = FD_PATH.match(arg)
    return m.group(2) if m else None


def ok(ret):
    return not ret.startswith('-1') and not ret.startswith('?')


def join(base, path):
    if path.startswith('/'):
        return os.path.normpath(path)
    return os.path.normpath(os.path.join(base or '/', path))


def stat_class(args):
    """The class of a stat's object from its st_mode, or None."""
    for a in args:
        m = re.search(r'st(?:x)?_mode=S_IF([A-Z]+)', a)
        if m:
            return {'REG': 'file', 'DIR': 'dir', 'LNK': 'lnk_file', 'CHR': 'chr_file',
                    'BLK': 'blk_file', 'FIFO': 'fifo_file', 'SOCK': 'sock_file'}.get(m.group(1))
    return None


class Process:
    def __init__(self, pid):
        self.pid = pid
        self.parent = None
        self.program = None   # the last program it executed
        self.programs = []    # every program it executed, in order
        self.argv1 = None
        self.box_pid = None
        self.lines = []


def load_traces(folder):
    """{run name: {host pid: Process}} of the NAME.PID files in |folder|,
    one strace run a name."""
    runs = {}
    for fname in sorted(os.listdir(folder)):
        m = re.match(r'^(.*)\.(\d+)$', fname)
        if not m:
            continue
        pid = int(m.group(2))
        p = runs.setdefault(m.group(1), {}).setdefault(pid, Process(pid))
        with open(os.path.join(folder, fname), errors='replace') as f:
            p.lines = f.read().splitlines()
    for procs in runs.values():
        link_processes(procs)
    return runs


def link_processes(procs):
    """Each process's parent, program and pid in the box, from the calls."""
    for p in procs.values():
        for line in p.lines:
            call = parse_line(line)
            if call is None:
                continue
            name, args, ret = call
            if name in ('clone', 'clone3', 'fork', 'vfork'):
                t = TRANSLATED.match(ret)
                child = int(t.group(2)) if t else (int(ret) if ret.isdigit() else None)
                if child in procs:
                    procs[child].parent = p.pid
                    if t:
                        procs[child].box_pid = int(t.group(1))
                    elif args and 'CLONE_NEWPID' in args[0]:
                        procs[child].box_pid = 1  # the box's init
            elif name == 'execve' and ok(ret):
                p.program = unquote(args[0])
                p.programs.append(p.program)
                argv = re.findall(r'"((?:[^"\\]|\\.)*)"', args[1]) if len(args) > 1 else []
                p.argv1 = argv[1] if len(argv) > 1 else None


def own_box_pid(proc):
    """A process's pid in the box, from a getpid strace translated."""
    for line in proc.lines:
        if line.startswith(('getpid()', 'gettid()')):
            t = TRANSLATED.match(line.split('=', 1)[1].strip())
            if t:
                return int(t.group(1))
    return None


# The capture services' program: the device's wrapper, which runs date and
# then execs logcat, all in the services' domain.
CAPTURE_PROGRAM = '/system_ext/bin/logger_capture.sh'


def is_capture(proc, procs):
    """Whether |proc| is a capture service or a child of one."""
    seen = set()
    while proc is not None and proc.pid not in seen:
        if CAPTURE_PROGRAM in proc.programs:
            return True
        seen.add(proc.pid)
        proc = procs.get(proc.parent)
    return False


def box_domains(procs):
    """{pid in the box: context} of a boot's processes: its init, the
    capture services, and privlog with the tools it runs (all else)."""
    out = {}
    for p in procs.values():
        box = p.box_pid if p.box_pid is not None else own_box_pid(p)
        if box is None:
            continue
        if box == 1:
            out[1] = INIT_DOMAIN
        elif is_capture(p, procs):
            out[box] = CAPTURE_DOMAIN
        else:
            out[box] = PRIVLOG_DOMAIN
    return out


# ------------------------------------------------------ device accesses

Access = collections.namedtuple('Access', 'scon tcon tclass perm needed why')

PRIVLOG_DOMAIN = 'u:r:privlog:s0'
INIT_DOMAIN = 'u:r:init:s0'
CAPTURE_DOMAIN = 'u:r:logger_capture:s0'

# The build machine's own loader, C library and time zone: a device's are
# the platform's linker and libraries, which every domain may use.
HOST_ONLY = ('/lib/', '/lib64/', '/usr/', '/etc/ld.so', '/etc/localtime', '/etc/passwd',
             '/etc/group', '/etc/nsswitch.conf', '/system/sim/', '/dev/sim/')


def host_only(path):
    """Whether |path| is the build machine's or the simulator's own."""
    return path.startswith(HOST_ONLY) or path + '/' in HOST_ONLY
# The toybox tools of a device: links in /system/bin to toybox.
TOYBOX_TOOLS = ('ls', 'df', 'cat', 'chown', 'lsof', 'grep')
LSOF = '/system/bin/lsof'
DF = '/system/bin/df'
# Mounts a device has, and the label of each file system (fs_use_xattr
# for the partitions, genfs and context= for the rest); the box's others
# (its /usr, its bound stand-ins) are the build machine's.
DEVICE_MOUNTS = {'/': 'labeledfs', '/logger': 'labeledfs', '/data': 'labeledfs',
                 '/proc': 'proc', '/sys': 'sysfs', '/dev': 'device'}
NEEDED_MOUNTS = ('/logger', '/data')
# Where a device has files; the box's others are the build machine's.
DEVICE_ROOTS = ('/logger', '/data/', '/dev/', '/system/', '/system_ext/', '/proc/', '/sys/')


def parents(path):
    """The directories a lookup of |path| searches, from the root down."""
    out, cur = [], '/'
    for part in [p for p in path.split('/') if p][:-1]:
        cur = os.path.join(cur, part)
        out.append(cur)
    return ['/'] + out if path != '/' else []


class Deriver:
    """The accesses of one privlog process tree, from its system calls."""

    def __init__(self, model, procs, domains):
        self.model, self.procs = model, procs
        self.out = []
        self.kinds = {}             # path -> class seen by a stat
        self.box_domains = domains  # pid in the box -> context of that process
        self.links = {}             # /proc/PID/fd/N -> its target, as readlink gave it
        self.program = None
        self.skipped = collections.Counter()

    def add(self, tcon, tclass, perms, why, needed=True, scon=PRIVLOG_DOMAIN):
        for perm in perms.split():
            self.out.append(Access(scon, tcon, tclass, perm, needed, why))

    def cls_of(self, path, default='file'):
        return self.kinds.get(path, default)

    def lookup(self, path, why, needed=True):
        for d in parents(path):
            proc = self.proc_target(d)
            if proc is not None:
                self.add(proc[0], 'dir', 'search', why, needed and proc[1])
            else:
                self.add(self.object(d, 'dir'), 'dir', 'search', why, needed)

    def object(self, path, cls):
        return self.model.label(path, cls)

    def proc_target(self, path):
        """(context, needed) of a /proc/PID/... object, or None."""
        m = re.match(r'^/proc/(\d+|self|thread-self)(/|$)', path)
        if not m:
            return None
        if m.group(1) in ('self', 'thread-self'):
            return PRIVLOG_DOMAIN, True
        ctx = self.box_domains.get(int(m.group(1)))
        if ctx is None:
            ctx = INIT_DOMAIN
        return ctx, ctx == CAPTURE_DOMAIN

    def file_access(self, path, cls, perms, why, needed=True):
        """|perms| on the object at |path|, with the lookups on the way."""
        if host_only(path):
            self.skipped['the build machine\'s loader, C library and time zone'] += 1
            return
        if path.startswith('/dev/properties') or path == '/dev/log/main':
            return  # stand-ins, handled by their calls
        if self.program == LSOF and path.startswith('/proc/') and self.proc_target(path) is None:
            # lsof stats every entry of /proc and reads no data from those
            # that are no process's (net and mounts are links it follows
            # only to stat them).
            needed = False
        proc = self.proc_target(path)
        if proc is not None:
            ctx, proc_needed = proc
            needed = needed and proc_needed
            self.lookup(path, why, needed)
            fd = re.match(r'^/proc/\d+/fd(/\d+)?$', path)
            if fd and ctx != PRIVLOG_DOMAIN:
                # Another process's descriptors: a read-mode ptrace check,
                # which the policy sees as a file read of its domain.
                self.add(ctx, 'file', 'read', why + ' (ptrace read check)', needed)
            if fd and fd.group(1) and perms == 'getattr':
                # A stat through the link is a stat of what it points to.
                self.fd_target_getattr(path, cls, ctx, why, needed)
                return
            self.add(ctx, cls, perms, why, needed)
            return
        self.lookup(path, why, needed)
        self.add(self.object(path, cls), cls, perms, why, needed)

    def fd_target_getattr(self, link, cls, ctx, why, needed):
        target = self.links.get(link, '')
        if target.startswith('socket:'):
            self.add(ctx, 'unix_stream_socket', 'getattr', why, False)
        elif target.startswith('pipe:'):
            self.add(ctx, 'fifo_file', 'getattr', why, False)
        elif target.startswith(DEVICE_ROOTS):
            # Only a capture file of a capture service is what lsof is for.
            mine = needed and target.startswith('/logger/')
            self.file_access(target, cls, 'getattr', why + ' -> ' + target, mine)
        else:
            self.skipped['stats of descriptors the box gave its services (its own files)'] += 1

    def tree(self, root_pid):
        """|root_pid| and every process it started, parents first."""
        out, todo = [], [root_pid]
        while todo:
            pid = todo.pop(0)
            out.append(pid)
            todo.extend(c.pid for c in self.procs.values() if c.parent == pid)
        return out

    def run(self, root_pid):
        """The accesses of |root_pid| from its exec of privlog on, and of
        every process it started."""
        pids = self.tree(root_pid)
        self.box_domains = dict(self.box_domains)
        for pid in pids:
            box = self.procs[pid].box_pid or own_box_pid(self.procs[pid])
            if box is not None:
                self.box_domains[box] = PRIVLOG_DOMAIN
        for pid in pids:
            started = pid != root_pid
            self.program = self.procs[pid].program
            for line in self.procs[pid].lines:
                call = parse_line(line)
                if call is None:
                    continue
                if not started:
                    if call[0] == 'execve' and ok(call[2]) and (unquote(call[1][0]) or '').endswith('/privlog'):
                        started = True
                    continue
                self.call(*call)
        return self.out

    def call(self, name, args, ret):
        h = getattr(self, 'sys_' + name, None)
        if h is not None:
            h(args, ret)

    # -- paths
    def at(self, dirfd, path_arg):
        path = unquote(path_arg)
        if path is None:
            return None
        base = fd_path(dirfd) if dirfd else '/'
        return join(base, path) if path else (base or '/')

    def note_kind(self, path, args):
        cls = stat_class(args)
        if cls and path:
            self.kinds[path] = cls
        return cls

    def sys_openat(self, args, ret):
        self.open(self.at(args[0], args[1]), args[2], ret)

    def sys_open(self, args, ret):
        self.open(self.at(None, args[0]), args[1], ret)

    def open(self, path, flags, ret):
        if path is None:
            return
        why = 'open ' + path
        if path.startswith('/dev/properties/') and 'O_RDONLY' in flags and ok(ret):
            name = path[len('/dev/properties/'):]
            self.add(self.model.prop(name), 'file', 'open read getattr map', 'read property ' + name)
            return
        if not ok(ret):
            if path.startswith(('/dev/', '/lib', '/usr', '/etc')):
                return
            self.lookup(path, why + ' (' + ret.split('(')[0].strip() + ')')
            proc = self.proc_target(path)
            if proc is not None and 'EACCES' in ret and proc[0] != PRIVLOG_DOMAIN:
                # Another user's process: the kernel asks whether privlog
                # may pass the file modes or trace it.
                self.add(PRIVLOG_DOMAIN, 'capability', 'dac_override dac_read_search sys_ptrace',
                         why + ' (another user\'s process)', False)
            return
        target = fd_path(ret.split()[0]) or path
        if 'O_PATH' in flags:
            if not host_only(target):
                self.lookup(target, why)
            return
        cls = 'dir' if 'O_DIRECTORY' in flags else self.cls_of(target)
        created = 'O_CREAT' in flags and 'O_EXCL' in flags
        if created:
            self.model.created.add(target)
            parent = os.path.dirname(target)
            self.lookup(target, why)
            self.add(self.object(parent, 'dir'), 'dir', 'write add_name', why)
            self.add(self.object(target, cls), cls, 'create', why)
        perms = 'open'
        if 'O_WRONLY' in flags or 'O_RDWR' in flags:
            perms += ' append' if 'O_APPEND' in flags else ' write'
        if 'O_WRONLY' not in flags:
            perms += ' read'
        self.file_access(target, cls, perms, why)

    def sys_newfstatat(self, args, ret):
        if self.program == DF and args[0].startswith('AT_FDCWD'):
            self.df_stat(args, ret)
            return
        base = fd_path(args[0]) or ''
        if not base.startswith('/'):
            if base.startswith('pipe:') and ok(ret):
                self.add(PRIVLOG_DOMAIN, 'fifo_file', 'getattr', 'stat of a pipe')
            return
        path = self.at(args[0], args[1])
        if path is None:
            return
        cls = self.note_kind(path, args)
        if ok(ret):
            self.file_access(path, cls or 'file', 'getattr', 'stat ' + path)
        elif not host_only(path):
            self.lookup(path, 'stat ' + path + ' (missing)')

    def sys_statx(self, args, ret):
        self.sys_newfstatat(args, ret)

    def sys_fstat(self, args, ret):
        path = fd_path(args[0])
        if path and path.startswith('/') and ok(ret):
            self.note_kind(path, args)

    def sys_access(self, args, ret):
        path = self.at(None, args[0])
        if path and not host_only(path):
            self.lookup(path, 'access ' + path)

    def sys_faccessat(self, args, ret):
        path = self.at(args[0], args[1])
        if path and not host_only(path):
            self.lookup(path, 'access ' + path)

    sys_faccessat2 = sys_faccessat

    def sys_getdents64(self, args, ret):
        path = fd_path(args[0])
        if path and path.startswith('/'):
            self.file_access(path, 'dir', 'read', 'list ' + path)

    def sys_write(self, args, ret):
        path = fd_path(args[0])
        if path == '/dev/properties.log':
            text = unquote(args[1]) or ''
            for entry in text.splitlines():
                key, _, value = entry.partition('=')
                name = key + '$' + value if key in ('ctl.start', 'ctl.stop') else key
                why = 'set property ' + name
                self.add(self.model.prop(name), 'property_service', 'set', why)
                self.add('u:object_r:property_socket:s0', 'sock_file', 'write', why)
                self.add(INIT_DOMAIN, 'unix_stream_socket', 'connectto', why)
        elif path == '/dev/log/main':
            self.add('u:object_r:logdw_socket:s0', 'sock_file', 'write', 'log line')
            self.add('u:r:logd:s0', 'unix_dgram_socket', 'sendto', 'log line')
        elif path and path.startswith('pipe:'):
            self.add(PRIVLOG_DOMAIN, 'fifo_file', 'write', 'pipe to or from a tool')

    def sys_read(self, args, ret):
        path = fd_path(args[0])
        if path and path.startswith('pipe:'):
            self.add(PRIVLOG_DOMAIN, 'fifo_file', 'read', 'pipe to or from a tool')

    def sys_pipe2(self, args, ret):
        pass  # a pipe is the maker's own, used by read and write

    def sys_socketpair(self, args, ret):
        if ok(ret):
            cls = 'unix_stream_socket' if 'SOCK_STREAM' in args[1] else (
                'unix_dgram_socket' if 'SOCK_DGRAM' in args[1] else 'unix_stream_socket')
            self.add(PRIVLOG_DOMAIN, cls, 'create', 'the owner child\'s socket')

    def sys_sendmsg(self, args, ret):
        if (fd_path(args[0]) or '').startswith('socket:'):
            self.add(PRIVLOG_DOMAIN, 'unix_stream_socket', 'write', 'the owner child\'s socket')

    def sys_recvmsg(self, args, ret):
        if (fd_path(args[0]) or '').startswith('socket:'):
            self.add(PRIVLOG_DOMAIN, 'unix_stream_socket', 'read', 'the owner child\'s socket')

    def sys_ftruncate(self, args, ret):
        path = fd_path(args[0])
        if path and path.startswith('/') and ok(ret):
            self.add(self.object(path, 'file'), 'file', 'write', 'truncate ' + path)

    def sys_fchown(self, args, ret):
        path = fd_path(args[0])
        if path and path.startswith('/') and ok(ret):
            self.add(self.object(path, self.cls_of(path)), self.cls_of(path), 'setattr', 'chown ' + path)

    sys_fchmod = sys_fchown

    def sys_fchownat(self, args, ret):
        path = self.at(args[0], args[1])
        if path and ok(ret):
            nofollow = 'AT_SYMLINK_NOFOLLOW' in ''.join(args[4:])
            cls = self.cls_of(path) if nofollow else ('file' if self.cls_of(path) == 'lnk_file' else self.cls_of(path))
            self.file_access(path, cls, 'setattr', 'chown ' + path)

    def sys_lchown(self, args, ret):
        path = self.at(None, args[0])
        if path and ok(ret):
            self.file_access(path, self.cls_of(path), 'setattr', 'chown ' + path)

    sys_chown = sys_lchown

    def sys_unlinkat(self, args, ret):
        path = self.at(args[0], args[1])
        if path is None or not ok(ret):
            return
        why = 'remove ' + path
        rmdir = 'AT_REMOVEDIR' in ''.join(args[2:])
        self.lookup(path, why)
        self.add(self.object(os.path.dirname(path), 'dir'), 'dir', 'write remove_name', why)
        self.add(self.object(path, 'dir' if rmdir else self.cls_of(path)),
                 'dir' if rmdir else self.cls_of(path), 'rmdir' if rmdir else 'unlink', why)

    def sys_unlink(self, args, ret):
        self.sys_unlinkat(['AT_FDCWD</>'] + args, ret)

    def sys_renameat2(self, args, ret):
        old, new = self.at(args[0], args[1]), self.at(args[2], args[3])
        if old is None or new is None or not ok(ret):
            return
        if old.startswith('/dev/properties/'):
            return  # the stand-in's value file replaced: part of its set
        why = 'rename %s to %s' % (old, new)
        cls = self.cls_of(old)
        self.lookup(old, why)
        self.lookup(new, why)
        self.add(self.object(os.path.dirname(old), 'dir'), 'dir', 'write remove_name', why)
        self.add(self.object(os.path.dirname(new), 'dir'), 'dir', 'write add_name', why)
        self.add(self.object(old, cls), cls, 'rename', why)
        if new in self.kinds:
            # Over an existing name: that file goes.
            self.add(self.object(os.path.dirname(new), 'dir'), 'dir', 'remove_name', why)
            self.add(self.object(new, self.kinds[new]), self.kinds[new], 'unlink', why)
        self.kinds[new] = cls
        if old in self.model.created:
            self.model.created.add(new)

    def sys_renameat(self, args, ret):
        self.sys_renameat2(args, ret)

    def sys_rename(self, args, ret):
        self.sys_renameat2(['AT_FDCWD</>', args[0], 'AT_FDCWD</>', args[1]], ret)

    def sys_mkdirat(self, args, ret):
        path = self.at(args[0], args[1])
        if path and ok(ret):
            why = 'mkdir ' + path
            self.lookup(path, why)
            self.add(self.object(os.path.dirname(path), 'dir'), 'dir', 'write add_name', why)
            self.add(self.object(path, 'dir'), 'dir', 'create', why)

    def sys_readlinkat(self, args, ret):
        path = self.at(args[0], args[1])
        if path and ok(ret):
            self.links[path] = unquote(args[2]) or ''
            self.file_access(path, 'lnk_file', 'read', 'readlink ' + path)

    def sys_readlink(self, args, ret):
        self.sys_readlinkat(['AT_FDCWD</>'] + args, ret)

    def sys_execve(self, args, ret):
        path = unquote(args[0])
        if not path or not ok(ret):
            return
        why = 'run ' + path
        name = os.path.basename(path)
        if path.startswith('/system/bin/') and name in TOYBOX_TOOLS:
            # On a device the tool is a link to toybox, run in privlog's
            # own domain.
            self.lookup(path, why)
            self.add(self.object(path, 'lnk_file'), 'lnk_file', 'read getattr', why)
            path = '/system/bin/toybox'
        self.file_access(path, 'file', 'getattr open read execute map execute_no_trans', why)

    def df_stat(self, args, ret):
        """df's stat of a mount point before its statfs: the same rule as
        the statfs (a device mount, needed only for /logger and /data)."""
        path = self.at(args[0], args[1])
        if path is None or not ok(ret):
            return
        self.note_kind(path, args)
        if path not in DEVICE_MOUNTS:
            self.skipped['df of the box\'s own mounts'] += 1
            return
        self.file_access(path, 'dir', 'getattr', 'stat ' + path, path in NEEDED_MOUNTS)

    def sys_statfs(self, args, ret):
        path = self.at(None, args[0])
        if path is None:
            return
        fs = DEVICE_MOUNTS.get(path)
        if fs is None:
            self.skipped['df of the box\'s own mounts'] += 1
            return
        needed = path in NEEDED_MOUNTS
        why = 'df ' + path
        self.file_access(path, 'dir', 'getattr', why, needed)
        self.add('u:object_r:%s:s0' % fs, 'filesystem', 'getattr', why, needed)

    def sys_kill(self, args, ret):
        t = TRANSLATED.match(args[0])
        target = int(t.group(1)) if t else (int(args[0]) if args[0].isdigit() else None)
        sig = args[1] if len(args) > 1 else ''
        if target == 1 and sig == '0' and self.program == LSOF:
            # The simulator's lsof waits on the box's init first.
            self.skipped['the simulator\'s lsof looking for its init'] += 1
            return
        ctx = self.box_domains.get(target, INIT_DOMAIN)
        perm = {'0': 'signull', 'SIGKILL': 'sigkill'}.get(sig, 'signal')
        self.add(ctx, 'process', perm, 'kill(%s, %s)' % (target, sig))

    def caps(self, perm, why):
        self.add(PRIVLOG_DOMAIN, 'capability', perm, why)

    def sys_setgroups(self, args, ret):
        if ok(ret):
            self.caps('setgid', 'setgroups')

    def sys_setresgid(self, args, ret):
        if ok(ret):
            self.caps('setgid', 'setresgid')

    def sys_setresuid(self, args, ret):
        if ok(ret):
            self.caps('setuid', 'setresuid')

    def sys_capset(self, args, ret):
        if ok(ret):
            self.add(PRIVLOG_DOMAIN, 'process', 'setcap', 'capset: the owner child drops its capabilities')

    def sys_prctl(self, args, ret):
        if args and args[0] == 'PR_CAPBSET_DROP':
            self.caps('setpcap', 'prctl(PR_CAPBSET_DROP)')
