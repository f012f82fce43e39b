#!/usr/bin/env python3
"""sepolicy_report - explain secilc's neverallow failures in source terms.

    sepolicy_report.py SECILC_LOG CIL CONF FOLDER

For each failed neverallow secilc reports, prints the platform's file and
lines of the rule, the rule with its attributes spelled out, and each rule
of FOLDER (file, line, text) whose expansion grants what the rule forbids.
The line secilc gives is where m4 emitted the statement: the statement's
last line, or the closing line of a macro block around it.  Exits 1 when
there was a failure, 0 otherwise.
"""
import re
import sys

FAILED = re.compile(r'^neverallow check failed at \S+ from (\S+):(\d+)$')
ALLOW_AT = re.compile(r'^\s*allow at \S+$')
CIL_RULE = re.compile(r'^\s*\((allow|neverallow) (\S+) (\S+) \((\S+) \(([^()]*)\)\)\)\s*$')
ATTRSET = re.compile(r'^\(typeattributeset (base_typeattr_\d+) (.*)\)$')
LINE_MARK = re.compile(r'^#line (\d+)(?: "([^"]+)")?$')


def parse_cil_rule(line):
    """(kind, source, target, class, perms) of a one-line CIL av rule."""
    m = CIL_RULE.match(line)
    if not m:
        return None
    return (m.group(1), m.group(2), m.group(3), m.group(4), frozenset(m.group(5).split()))


def parse_secilc_log(text):
    """Failures as dicts: file, line, rule (CIL tuple), allows (CIL tuples)."""
    failures = []
    expect_allow = False
    for line in text.splitlines():
        m = FAILED.match(line)
        if m:
            failures.append({'file': m.group(1), 'line': int(m.group(2)), 'rule': None, 'allows': []})
            expect_allow = False
            continue
        if not failures:
            continue
        if ALLOW_AT.match(line):
            expect_allow = True
            continue
        rule = parse_cil_rule(line)
        if rule is None:
            continue
        current = failures[-1]
        if rule[0] == 'neverallow' and current['rule'] is None:
            current['rule'] = rule
        elif rule[0] == 'allow' and expect_allow:
            current['allows'].append(rule)
            expect_allow = False
    return failures


def attribute_sets(cil_text):
    """The expressions behind the compiler's base_typeattr_N names."""
    sets = {}
    for line in cil_text.splitlines():
        if line.startswith('(typeattributeset base_typeattr_'):
            m = ATTRSET.match(line)
            if m:
                sets[m.group(1)] = re.sub(r' \)', ')', m.group(2))
    return sets


def spell(name, sets):
    return sets.get(name, name)


def tokens(text):
    return re.findall(r'[{}~:;,*-]|[^\s{}~:;,*-]+', text)


def name_set(toks, i):
    """Names of the set at toks[i] (a name or a braced, possibly nested,
    list; '-' exclusions dropped) and the index after it."""
    if toks[i] != '{':
        return {toks[i]}, i + 1
    depth, names, i = 0, set(), i
    while True:
        t = toks[i]
        i += 1
        if t == '{':
            depth += 1
        elif t == '}':
            depth -= 1
            if depth == 0:
                return names, i
        elif t == '-':
            i += 1
        elif t not in ('~', '*'):
            names.add(t)


def parse_allow(statement):
    """(sources, targets, classes, perms) of a policy.conf allow statement."""
    toks = tokens(statement)
    if not toks or toks[0] != 'allow':
        return None
    try:
        src, i = name_set(toks, 1)
        tgt, i = name_set(toks, i)
        if toks[i] != ':':
            return None
        cls, i = name_set(toks, i + 1)
        perms, i = name_set(toks, i)
    except IndexError:
        return None
    return src, tgt, cls, perms


def folder_statements(conf_text, folder):
    """(file, line, statement) of each statement m4 emitted from FOLDER,
    with the source line each one came from."""
    out = []
    current_file, line_no, pending, pending_line = None, 0, '', 0
    for raw in conf_text.splitlines():
        m = LINE_MARK.match(raw)
        if m:
            line_no = int(m.group(1))
            if m.group(2):
                current_file = m.group(2)
            continue
        if current_file and current_file.startswith(folder):
            text = raw.split('#', 1)[0].strip()
            if text:
                if not pending:
                    pending_line = line_no
                pending += ' ' + text
                while ';' in pending:
                    stmt, pending = pending.split(';', 1)
                    out.append((current_file, pending_line, stmt.strip()))
                    pending = pending.strip()
                    pending_line = line_no
        line_no += 1
    return out


def grants(allow, rule):
    """Whether the conf allow (parsed) grants the CIL allow rule."""
    src, tgt, cls, perms = allow
    _, s, t, c, p = rule
    return s in src and t in tgt and c in cls and bool(perms & p)


def quote_depth(text):
    """How many m4 quotes a source line leaves open (comments left out)."""
    code = text.split('#', 1)[0]
    return code.count('`') - code.count("'")


def rule_statements(lines):
    """The neverallow statements (joined, comments dropped) in LINES."""
    rules, current = [], None
    for text in lines:
        code = text.split('#', 1)[0].strip()
        if current is None and re.match(r'neverallow\b', code):
            current = []
        if current is not None and code:
            current.append(code)
            if code.endswith(';'):
                rules.append(' '.join(current))
                current = None
    return rules


def pick_rule(rules, cls):
    """The one rule of a block that can name CLASS, if only one can."""
    if len(rules) == 1:
        return rules[0]
    words = {cls} | ({'file_class_set', 'dir_file_class_set', 'notdevfile_class_set'}
                     if cls in ('file', 'dir', 'lnk_file', 'chr_file', 'blk_file', 'sock_file', 'fifo_file') else set())
    fits = [r for r in rules if any(re.search(r'[:{ ]' + re.escape(w) + r'\b', r) for w in words)]
    return fits[0] if len(fits) == 1 else None


def platform_lines(path, line, cls):
    """First and last line of the rule m4 marked with LINE, and its text.
    m4 marks a plain statement with its last line, and everything expanded
    from a macro block with the block's first line."""
    try:
        with open(path, encoding='utf-8', errors='replace') as f:
            lines = f.read().splitlines()
    except OSError:
        return line, line, None
    if not 0 < line <= len(lines):
        return line, line, None
    first = last = line
    if quote_depth(lines[line - 1]) > 0:
        depth = 0
        for last in range(line, len(lines) + 1):
            depth += quote_depth(lines[last - 1])
            if depth <= 0:
                break
        return first, last, pick_rule(rule_statements(lines[first - 1:last]), cls)
    if not lines[line - 1].split('#', 1)[0].rstrip().endswith(';'):
        return first, last, lines[line - 1].strip()
    while first > 1 and not re.match(r'\s*neverallow\b', lines[first - 1]):
        first -= 1
    return first, last, pick_rule(rule_statements(lines[first - 1:last]), cls)


def report(failures, sets, statements, sources, root):
    def short(path):
        return path[len(root):].lstrip('/') if root and path.startswith(root) else path

    out = []
    for f in failures:
        first, last, text = platform_lines(f['file'], f['line'], f['rule'][3] if f['rule'] else '')
        where = f'{f["file"]}:{first}' if first == last else f'{f["file"]}:{first}-{last}'
        out.append(f'platform rule {where}')
        if text:
            out.append(f'  {text}')
        if f['rule']:
            _, s, t, c, p = f['rule']
            out.append(f'  neverallow {spell(s, sets)} {spell(t, sets)}:{c} {{ {" ".join(sorted(p))} }}')
        for allow in f['allows']:
            _, s, t, c, p = allow
            found = [(fl, ln) for fl, ln, st in statements
                     if (a := parse_allow(st)) and grants(a, allow)]
            granted = f'allow {s} {t}:{c} {{ {" ".join(sorted(p))} }}'
            if not found:
                out.append(f'  broken by {granted} (a platform rule, through the attributes of the folder\'s types)')
            for fl, ln in sorted(set(found)):
                src = sources.get(fl, [])
                line_text = src[ln - 1].strip() if 0 < ln <= len(src) else ''
                out.append(f'  broken by {short(fl)}:{ln}: {line_text}   [{granted}]')
    return out


def main(argv):
    if len(argv) != 5:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    log_path, cil_path, conf_path, folder = argv[1:]
    with open(log_path, encoding='utf-8', errors='replace') as f:
        failures = parse_secilc_log(f.read())
    if not failures:
        return 0
    with open(cil_path, encoding='utf-8', errors='replace') as f:
        sets = attribute_sets(f.read())
    with open(conf_path, encoding='utf-8', errors='replace') as f:
        statements = folder_statements(f.read(), folder.rstrip('/') + '/')
    sources = {}
    for fl, _, _ in statements:
        if fl not in sources:
            with open(fl, encoding='utf-8', errors='replace') as f:
                sources[fl] = f.read().splitlines()
    root = folder.rstrip('/').rsplit('/', 1)[0]
    for line in report(failures, sets, statements, sources, root):
        print(line)
    print(f'{len(failures)} neverallow rules of the platform broken')
    return 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
