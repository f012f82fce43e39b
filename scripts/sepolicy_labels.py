"""sepolicy_labels - the label a device gives an object: a path by the
platform's and a policy folder's file_contexts (and genfs_contexts under
/proc and /sys), an app's data by its seapp_contexts type and the
categories of levelFrom=all, a property by property_contexts.  Used by
scripts/sepolicy_access.py.
"""
import re

META = re.compile(r'[.^$?*+|\[({\\]')


def stem_length(regex):
    """The length of a file_contexts regex before its first meta character."""
    m = META.search(regex)
    return len(regex) if m is None else m.start()


def parse_file_contexts(text):
    """(regex, file kind or None, context) of each line of a file_contexts."""
    lines = []
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith('#'):
            continue
        fields = line.split()
        kind = None
        if len(fields) == 3:
            kind = fields[1]
        elif len(fields) != 2:
            continue
        lines.append((fields[0], kind, fields[-1]))
    return lines


KIND_OF_CLASS = {'dir': '-d', 'file': '--', 'lnk_file': '-l', 'chr_file': '-c',
                 'blk_file': '-b', 'sock_file': '-s', 'fifo_file': '-p'}


class FileContexts:
    """A path's label as the build's sorted file_contexts gives it: an exact
    path over any regex, then the longest fixed stem, then the longer
    line, then the later one."""

    def __init__(self, lines):
        self.lines = [(re.compile('^(?:' + r + ')$'), r, k, c) for r, k, c in lines]

    def lookup(self, path, cls=None):
        best = None
        for order, (rx, raw, kind, ctx) in enumerate(self.lines):
            if kind is not None and cls is not None and KIND_OF_CLASS.get(cls) != kind:
                continue
            if not rx.match(path):
                continue
            exact = META.search(raw) is None
            key = (exact, stem_length(raw), len(raw), order)
            if best is None or key > best[0]:
                best = (key, ctx)
        return None if best is None else best[1]


def parse_genfs(text):
    """(fs, path, context) of each genfscon line."""
    out = []
    for line in text.splitlines():
        f = line.split()
        if len(f) >= 4 and f[0] == 'genfscon':
            out.append((f[1], f[2], f[3]))
    return out


def genfs_lookup(entries, fs, path):
    """The context of the longest genfscon prefix of |path| on |fs|."""
    best = None
    for efs, prefix, ctx in entries:
        if efs == fs and path.startswith(prefix) and (best is None or len(prefix) > len(best[0])):
            best = (prefix, ctx)
    return None if best is None else best[1]


def parse_property_contexts(text):
    """(name, context, exact?) of each line."""
    out = []
    for line in text.splitlines():
        f = line.split()
        if len(f) < 2 or f[0].startswith('#'):
            continue
        out.append((f[0], f[1], len(f) > 2 and f[2] == 'exact'))
    return out


def property_lookup(entries, name):
    """A property's context: its exact entry, else its longest prefix."""
    best = None
    for prop, ctx, exact in entries:
        if exact:
            if prop == name:
                return ctx
        elif name.startswith(prop) and (best is None or len(prop) > len(best[0])):
            best = (prop, ctx)
    return None if best is None else best[1]


def app_level(uid):
    """The categories levelFrom=all gives an app of |uid| (user 0)."""
    user = uid // 100000
    appid = uid % 100000 - 10000  # counted from the first app uid
    return 's0:c%d,c%d,c%d,c%d' % (appid & 0xff, 256 + ((appid >> 8) & 0xff),
                                    512 + (user & 0xff), 768 + ((user >> 8) & 0xff))


def parse_seapp_types(text):
    """{package: data type} of the seapp_contexts lines that name one."""
    out = {}
    for line in text.splitlines():
        kv = dict(f.split('=', 1) for f in line.split() if '=' in f)
        if 'name' in kv and 'type' in kv:
            out[kv['name']] = kv['type']
    return out




class Model:
    """The device's labels, and how the box's objects map onto them."""

    def __init__(self, fc, genfs, props, seapp, pkg_uids):
        self.fc, self.genfs, self.props = fc, genfs, props
        self.seapp, self.pkg_uids = seapp, pkg_uids
        self.created = set()   # paths privlog made during the run

    def app_of(self, path):
        for pkg in self.seapp:
            d = '/data/data/' + pkg
            if path == d or path.startswith(d + '/'):
                return pkg
        return None

    def label(self, path, cls):
        """The context of the device object at |path| (class |cls|)."""
        pkg = self.app_of(path)
        if pkg is not None:
            level = app_level(self.pkg_uids.get(pkg, 10000))
            # A file privlog makes there has privlog's level; what the app
            # or the package manager made carries the app's categories.
            if path in self.created:
                level = 's0'
            return 'u:object_r:%s:%s' % (self.seapp[pkg], level)
        if path.startswith('/sys/'):
            ctx = genfs_lookup(self.genfs, 'sysfs', path[len('/sys'):])
            if ctx:
                return ctx
        if path == '/proc' or path.startswith('/proc/'):
            ctx = genfs_lookup(self.genfs, 'proc', path[len('/proc'):] or '/')
            if ctx:
                return ctx
        return self.fc.lookup(path, cls) or 'u:object_r:unlabeled:s0'

    def prop(self, name):
        return property_lookup(self.props, name) or 'u:object_r:default_prop:s0'
