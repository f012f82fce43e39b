#!/usr/bin/env python3
"""sepolicy_report_test - scripts/sepolicy_report.py on a small platform
tree, folder and secilc log: each failure names the platform's file and
lines and the folder's rule (file, line, text) that grants what it forbids.
    sepolicy_report_test.py SCRIPTS_DIR
"""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, sys.argv.pop(1))
import sepolicy_report  # noqa: E402

# A plain neverallow ends on its marked line; a rule inside a macro block
# is marked with the block's first line, and the block holds two rules.
PLATFORM_TE = """\
# plain
neverallow {
  domain
  -vold
} self:capability sys_ptrace;

full_treble_only(`
  # no plain sysfs for core domains (don't)
  neverallow coredomain sysfs:file read;
  neverallow coredomain proc:dir search;
')
"""

FOLDER_TE = """\
type privlog, domain;
allow privlog self:capability { setuid sys_ptrace };
set_prop(privlog, privlog_prop)
allow privlog { sysfs
  proc }:file r_file_perms;
"""


def conf(folder_te):
    """What m4 -s emits for FOLDER_TE: line 3's macro expands to two lines
    marked with its line, the multi-line allow is one statement."""
    return f"""#line 1 "{folder_te}"
type privlog, domain;
allow privlog self:capability {{ setuid sys_ptrace }};
#line 3
allow privlog privlog_prop:property_service set;
#line 3
allow privlog privlog_prop:file {{ getattr open read map }};
#line 4
allow privlog {{ sysfs
  proc }}:file {{ getattr open read ioctl lock map }};
#line 1 "/elsewhere/other.te"
allow privlog self:capability sys_ptrace;
"""


def secilc_log(platform_te, folder_te):
    return f"""neverallow check failed at p.cil:10 from {platform_te}:5
  (neverallow base_typeattr_1 self (capability (sys_ptrace)))
    <root>
    allow at p.cil:99
      (allow privlog self (capability (setuid sys_ptrace)))

neverallow check failed at p.cil:20 from {platform_te}:7
  (neverallow coredomain sysfs (file (read)))
    <root>
    allow at p.cil:98
      (allow privlog sysfs (file (ioctl read getattr lock map open)))

neverallow check failed at p.cil:30 from {folder_te}:3
  (neverallow base_typeattr_2 privlog_prop (file (read open)))
    <root>
    allow at p.cil:97
      (allow privlog privlog_prop (file (read getattr map open)))
    <root>
    allow at p.cil:96
      (allow privlog init (unix_stream_socket (connectto)))

Failed to generate binary
"""


class Report(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        root = self.dir.name
        self.platform_te = os.path.join(root, 'platform', 'domain.te')
        self.folder = os.path.join(root, 'tree', 'sepolicy')
        self.folder_te = os.path.join(self.folder, 'privlog.te')
        os.makedirs(os.path.dirname(self.platform_te))
        os.makedirs(self.folder)
        with open(self.platform_te, 'w') as f:
            f.write(PLATFORM_TE)
        with open(self.folder_te, 'w') as f:
            f.write(FOLDER_TE)
        failures = sepolicy_report.parse_secilc_log(secilc_log(self.platform_te, self.folder_te))
        statements = sepolicy_report.folder_statements(conf(self.folder_te), self.folder + '/')
        sets = sepolicy_report.attribute_sets(
            '(typeattributeset base_typeattr_1 (and (domain ) (not (vold ))))\n')
        sources = {self.folder_te: FOLDER_TE.splitlines()}
        self.lines = sepolicy_report.report(failures, sets, statements, sources,
                                            os.path.dirname(self.folder))
        self.text = '\n'.join(self.lines)

    def tearDown(self):
        self.dir.cleanup()

    def block(self, n):
        """The lines of the Nth failure."""
        starts = [i for i, l in enumerate(self.lines) if l.startswith('platform rule ')]
        starts.append(len(self.lines))
        return self.lines[starts[n]:starts[n + 1]]

    def test_plain_rule_names_its_lines_text_and_the_folder_rule(self):
        b = self.block(0)
        self.assertEqual(b[0], f'platform rule {self.platform_te}:2-5')
        self.assertEqual(b[1].strip(), 'neverallow { domain -vold } self:capability sys_ptrace;')
        self.assertEqual(b[2].strip(), 'neverallow (and (domain) (not (vold))) self:capability { sys_ptrace }')
        self.assertEqual(len(b), 4)
        self.assertIn('sepolicy/privlog.te:2: allow privlog self:capability { setuid sys_ptrace };', b[3])

    def test_rule_in_a_block_is_picked_by_its_class_and_a_set_statement_matches(self):
        b = self.block(1)
        self.assertEqual(b[0], f'platform rule {self.platform_te}:7-11')
        self.assertEqual(b[1].strip(), 'neverallow coredomain sysfs:file read;')
        self.assertEqual(len(b), 4)
        self.assertIn('sepolicy/privlog.te:4: allow privlog { sysfs', b[3])

    def test_macro_expansion_points_at_the_macro_call(self):
        b = self.block(2)
        self.assertEqual(b[0], f'platform rule {self.folder_te}:3')
        self.assertEqual(b[1].strip(), 'set_prop(privlog, privlog_prop)')
        broken = [l for l in b if 'broken by' in l]
        self.assertEqual(len(broken), 2)
        self.assertIn('sepolicy/privlog.te:3: set_prop(privlog, privlog_prop)', broken[0])
        # No rule of the folder grants it: said so, not matched to another.
        self.assertIn('allow privlog init:unix_stream_socket { connectto } (a platform rule', broken[1])

    def test_other_files_statements_are_not_the_folders(self):
        self.assertNotIn('other.te', self.text)


if __name__ == '__main__':
    unittest.main(argv=[sys.argv[0]])
