#!/usr/bin/env python3
"""sepolicy_access - privlog's accesses on a device, checked against a policy.

    sepolicy_access.py --traces DIR --policy SEPOLICY --conf POLICY_CONF
                       --folder SEPOLICY_DIR --platform SYSTEM_SEPOLICY
                       --rc PRIVLOG_RC [--rc RC...] --fstab FSTAB --pkg-uid PKG=UID...

DIR holds `strace -ff -y --pidns-translation` files (NAME.PID) of boots in
a box and of requests entering it. Every system call of privlog and of the
tools it runs becomes the accesses a device's kernel checks: the object's
label from the platform's and the folder's file_contexts, genfs_contexts,
property_contexts and seapp_contexts (the app directories' types and
categories), the class from what the call touched, the permissions from
the call. The box stands in for a few device objects (the property files,
the log file); each stand-in becomes the device object it replaces. Init's
accesses for the fstab line, the post-fs-data commands and the service
starts come from those files. Each access is decided by the compiled
policy (libsepol's decision, MLS constraints included), and each denial
is looked up among the dontaudit rules (setools).

Fails (exit 1) on a denied access that privlog needs; an access it does
not need (lsof looking at processes that hold no capture file, df at
mounts other than /logger and /data) must be denied quietly, by a dontaudit
rule. Lists the folder's allow rules, permission by permission, that no
access used.
"""
import argparse
import collections
import os
import re
import sys

from sepolicy_labels import (FileContexts, Model, parse_file_contexts, parse_genfs,
                             parse_property_contexts, parse_seapp_types)
from strace_accesses import INIT_DOMAIN, Access, Deriver, box_domains, load_traces

# ------------------------------------------------------------ init's part

def init_accesses(model, fstab_text, rc_text):
    """init's accesses for the fstab line of /logger, the post-fs-data
    commands and the starts of privlog's services."""
    out = []

    def add(tcon, tclass, perms, why):
        for perm in perms.split():
            out.append(Access(INIT_DOMAIN, tcon, tclass, perm, True, why))

    for line in fstab_text.splitlines():
        f = line.split()
        if len(f) >= 3 and not f[0].startswith('#') and f[1] == '/logger':
            why = 'mount %s %s on /logger (fstab)' % (f[2], f[0])
            add(model.label('/', 'dir'), 'dir', 'search', why)
            add(model.label('/logger', 'dir'), 'dir', 'mounton', why)
            add('u:object_r:labeledfs:s0', 'filesystem', 'mount', why)
    section = None
    for raw in rc_text.splitlines():
        line = raw.strip()
        if not line or line.startswith('#'):
            continue
        if raw[:1] not in (' ', '\t'):
            section = line
            words = line.split()
            if words[0] == 'service' and len(words) >= 3:
                exe = words[2]
                why = 'start service %s (%s)' % (words[1], exe)
                ctx = model.label(exe, 'file')
                add(ctx, 'file', 'read open getattr execute map', why)
                dom = 'u:r:%s:s0' % ctx.split(':')[2].replace('_exec', '')
                add(dom, 'process', 'transition', why)
                out.append(Access(dom, ctx, 'file', 'entrypoint', True, why))
            continue
        if section != 'on post-fs-data':
            continue
        words = line.split()
        cmd, paths = words[0], words[1:]
        if cmd == 'restorecon_recursive':
            # A fresh partition's objects carry no label until this runs.
            for p in paths:
                why = 'post-fs-data: ' + line
                add('u:object_r:unlabeled:s0', 'dir', 'getattr search read open relabelfrom', why)
                add('u:object_r:unlabeled:s0', 'file', 'getattr relabelfrom', why)
                add(model.label(p, 'dir'), 'dir', 'relabelto', why)
                add(model.label(p + '/flag', 'file'), 'file', 'relabelto', why)
                # The new type must be one the partition's file system holds.
                out.append(Access(model.label(p, 'dir'), 'u:object_r:labeledfs:s0', 'filesystem',
                                  'associate', True, why))
        elif cmd in ('chown', 'chmod'):
            target = paths[-1]
            cls = 'dir' if target == '/logger' else 'file'
            why = 'post-fs-data: ' + line
            add(model.label('/', 'dir'), 'dir', 'search', why)
            if cls == 'file':
                add(model.label('/logger', 'dir'), 'dir', 'search', why)
            add(model.label(target, cls), cls, 'setattr getattr', why)
            add(INIT_DOMAIN, 'capability', 'chown' if cmd == 'chown' else 'fowner', why)
        elif cmd == 'mkdir':
            target = paths[0]
            why = 'post-fs-data: ' + line
            add(model.label(os.path.dirname(target), 'dir'), 'dir', 'search write add_name', why)
            add(model.label(target, 'dir'), 'dir', 'create', why)
    return out


# ---------------------------------------------------------- the decision

def ctx_type(ctx):
    return ctx.split(':')[2]


def decide(accesses, analyze, dontaudited):
    """(denied needed, quietly denied, loudly denied unneeded, allowed) of
    the unique accesses; |analyze| decides one, |dontaudited| tells a
    dontaudit rule."""
    seen = {}
    for a in accesses:
        key = (a.scon, a.tcon, a.tclass, a.perm)
        if key not in seen:
            seen[key] = a
        elif a.needed and not seen[key].needed:
            seen[key] = a
    denied, quiet, loud, allowed = [], [], [], []
    for key, a in seen.items():
        if analyze(*key):
            allowed.append(a)
        elif a.needed:
            denied.append(a)
        elif dontaudited(ctx_type(a.scon), ctx_type(a.tcon), a.tclass, a.perm):
            quiet.append(a)
        else:
            loud.append(a)
    return denied, quiet, loud, allowed


# ----------------------------------------------------- the folder's rules

LINE_MARK = re.compile(r'^#line (\d+)(?: "([^"]+)")?$')


def av_fields(text):
    """(kind, source, target, class, perms) of a one-line conf av rule, each
    field as it stands (a name or a brace group), or None."""
    m = re.match(r'^\s*(allow|dontaudit|auditallow|neverallow)\s+(.*?);\s*$', text)
    if not m:
        return None
    rest, fields, cur, depth = m.group(2), [], '', 0
    for ch in rest:
        if ch == '{':
            depth += 1
        elif ch == '}':
            depth -= 1
        if depth == 0 and (ch.isspace() or (ch == ':' and len(fields) == 1)):
            if cur.strip():
                fields.append(cur.strip())
            cur = ''
            continue
        cur += ch
    if cur.strip():
        fields.append(cur.strip())
    if len(fields) < 4:
        return None
    return m.group(1), fields[0], fields[1], fields[2], ' '.join(fields[3:])


def names(text):
    """The names of a rule's field, nested braces flattened."""
    return re.findall(r'[~*A-Za-z0-9_$.-]+', text)


def folder_rules(conf_text, folder):
    """(file, line, kind, sources, targets, classes, perms, text) of the av
    rules m4 emitted from |folder|'s files."""
    rules, src, line = [], None, 0
    for raw in conf_text.splitlines():
        m = LINE_MARK.match(raw)
        if m:
            line = int(m.group(1)) - 1
            if m.group(2):
                src = m.group(2)
            continue
        line += 1
        if src is None or not os.path.abspath(src).startswith(os.path.abspath(folder) + os.sep):
            continue
        r = av_fields(raw)
        if r:
            rules.append((os.path.relpath(src, os.path.dirname(os.path.abspath(folder))), line, r[0],
                          names(r[1]), names(r[2]), names(r[3]), names(r[4]), raw.strip()))
    return rules


def unused_grants(rules, used, expand, observed_sources):
    """For each allow rule of a source privlog's run observes, the
    permissions it grants that no allowed access used."""
    report = []
    for f, line, kind, sources, targets, classes, perms, text in rules:
        if kind != 'allow' or not any(s in observed_sources for s in sources):
            continue
        idle = []
        for perm in perms:
            hit = False
            for s in sources:
                for t in targets:
                    tt = sources if t == 'self' else [t]
                    for st in expand(s):
                        for ttype in [x for tn in tt for x in expand(tn)]:
                            for c in classes:
                                if (st, ttype, c, perm) in used:
                                    hit = True
            if not hit:
                idle.append(perm)
        if idle:
            report.append((f, line, text, idle))
    return report


# ------------------------------------------------------------------ main

def main(argv):
    ap = argparse.ArgumentParser()
    for opt in ('--traces', '--policy', '--conf', '--folder', '--platform', '--fstab'):
        ap.add_argument(opt, required=True)
    ap.add_argument('--rc', action='append', required=True)
    ap.add_argument('--pkg-uid', action='append', default=[])
    ap.add_argument('--show-allowed', action='store_true')
    o = ap.parse_args(argv)

    def read(p):
        with open(p) as f:
            return f.read()

    fc = FileContexts(parse_file_contexts(read(os.path.join(o.platform, 'private/file_contexts'))) +
                      parse_file_contexts(read(os.path.join(o.folder, 'file_contexts'))))
    genfs = parse_genfs(read(os.path.join(o.platform, 'private/genfs_contexts'))) + \
        parse_genfs(read(os.path.join(o.folder, 'genfs_contexts')))
    props = parse_property_contexts(read(os.path.join(o.platform, 'private/property_contexts'))) + \
        parse_property_contexts(read(os.path.join(o.folder, 'property_contexts')))
    seapp = parse_seapp_types(read(os.path.join(o.folder, 'seapp_contexts')))
    uids = {k: int(v) for k, v in (x.split('=') for x in o.pkg_uid)}
    model = Model(fc, genfs, props, seapp, uids)

    runs = load_traces(o.traces)
    # Requests enter the box of the boot that runs meanwhile: the first.
    boots = sorted(n for n in runs if n.startswith('boot'))
    domains = {n: box_domains(runs[n]) for n in boots}
    if boots:
        for n in runs:
            if not n.startswith('boot'):
                domains[boots[0]].update({k: v for k, v in box_domains(runs[n]).items() if k != 1})
    accesses = []
    skipped = collections.Counter()
    n_runs = 0
    for name, procs in sorted(runs.items()):
        roots = [p.pid for p in procs.values()
                 if p.program and p.program.endswith('/privlog') and
                 not (p.parent in procs and (procs[p.parent].program or '').endswith('/privlog'))]
        for r in roots:
            d = Deriver(model, procs, domains.get(name) or (domains[boots[0]] if boots else {}))
            accesses += d.run(r)
            skipped += d.skipped
            n_runs += 1
    if n_runs == 0:
        print('sepolicy-access-check: no run of privlog in the traces', file=sys.stderr)
        return 1
    for i, rc in enumerate(o.rc):
        # The fstab line once, with the first rc (privlog's).
        accesses += init_accesses(model, read(o.fstab) if i == 0 else '', read(rc))

    import selinux.audit2why as a2w
    import setools
    a2w.init(o.policy)
    policy = setools.SELinuxPolicy(o.policy)

    cache = {}

    def analyze(scon, tcon, tclass, perm):
        key = (scon, tcon, tclass, perm)
        if key not in cache:
            rc = a2w.analyze(scon, tcon, tclass, [perm])[0]
            cache[key] = (rc == a2w.ALLOW, rc)
        return cache[key][0]

    def dontaudited(stype, ttype, tclass, perm):
        q = setools.TERuleQuery(policy, ruletype=['dontaudit'], source=stype, target=ttype,
                                tclass=[tclass], perms=[perm], source_indirect=True, target_indirect=True)
        return any(True for _ in q.results())

    denied, quiet, loud, allowed = decide(accesses, analyze, dontaudited)

    def show(a):
        why = a2w_reason(cache.get((a.scon, a.tcon, a.tclass, a.perm), (None, None))[1], a2w)
        return '  %s %s:%s %s   (%s)%s' % (ctx_type(a.scon), a.tcon.split(':', 2)[2], a.tclass, a.perm,
                                         a.why, why)

    expand_cache = {}

    def expand(name):
        if name not in expand_cache:
            try:
                t = policy.lookup_type_or_attr(name)
                expand_cache[name] = [str(x) for x in (t.expand() if hasattr(t, 'expand') else [t])]
            except Exception:
                expand_cache[name] = [name]
        return expand_cache[name]

    used = {(ctx_type(a.scon), ctx_type(a.tcon), a.tclass, a.perm) for a in allowed}
    rules = folder_rules(read(o.conf), o.folder)
    idle = unused_grants(rules, used, expand, {'privlog', 'init'})

    print('sepolicy-access-check: %d runs of privlog, %d distinct accesses (%d of init from the fstab line '
          'and the rc files); %d allowed, %d denied quietly (not needed, dontaudit)' %
          (n_runs, len(denied) + len(quiet) + len(loud) + len(allowed),
           len({(a.tcon, a.tclass, a.perm) for a in accesses if a.scon == INIT_DOMAIN}),
           len(allowed), len(quiet)))
    for what, n in sorted(skipped.items()):
        print('  left out: %d accesses of %s' % (n, what))
    if o.show_allowed:
        print('allowed:')
        for a in sorted(allowed):
            print(show(a))
    if quiet:
        print('denied quietly, not needed:')
        for a in sorted(quiet):
            print(show(a))
    print('  checked: privlog\'s accesses, its look at and signals to the capture services (the device\'s '
          'wrapper, domain logger_capture), init\'s for the fstab line and the rc files; not derived: the '
          'capture services\' own accesses (logger_capture\'s rules) and the apps\' (the box\'s apps are '
          'the simulator\'s)')
    if idle:
        print('allow rules of %s that no access used:' % os.path.basename(os.path.abspath(o.folder)))
        top = os.path.dirname(os.path.abspath(o.folder))
        for f, line, text, perms in idle:
            source = source_line(os.path.join(top, f), line)
            if not source.startswith(('allow', 'dontaudit')):
                text = '%s   (from %s)' % (text, source)
            print('  %s:%d: %s   unused: %s' % (f, line, text, ' '.join(perms)))
    failed = False
    if loud:
        failed = True
        print('denied, not needed, but with no dontaudit rule (each would log an avc denial):', file=sys.stderr)
        for a in sorted(loud):
            print(show(a), file=sys.stderr)
    if denied:
        failed = True
        print('DENIED accesses that privlog\'s jobs need:', file=sys.stderr)
        for a in sorted(denied):
            print(show(a), file=sys.stderr)
    return 1 if failed else 0


def source_line(path, line):
    """The text of |line| of |path|, stripped."""
    try:
        with open(path) as f:
            return f.read().splitlines()[line - 1].strip()
    except (OSError, IndexError):
        return ''


def a2w_reason(rc, a2w):
    if rc is None or rc == a2w.ALLOW:
        return ''
    for n in ('TERULE', 'CONSTRAINT', 'DONTAUDIT', 'BOOLEAN', 'RBAC', 'BOUNDS', 'BADSCON', 'BADTCON', 'BADTCLASS',
              'BADPERM'):
        if rc == getattr(a2w, n):
            return ' [' + {'TERULE': 'no allow rule', 'CONSTRAINT': 'an MLS or other constraint',
                           'DONTAUDIT': 'dontaudit'}.get(n, n) + ']'
    return ' [%s]' % rc


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
