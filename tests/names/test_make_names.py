#!/usr/bin/python3
"""scripts/make-names: the display-name rules, the C string escapes, and --check
over small tables in a temporary folder (the committed file is only read).

    test_make_names.py [SCRIPT]     (SCRIPT: by default ../../scripts/make-names)
"""

import os
import subprocess
import sys
import tempfile
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "make-names")


def load(path):
    # The script has no .py ending, so it is compiled into a module of its own.
    module = types.ModuleType("make_names")
    module.__file__ = path
    with open(path, encoding="utf-8") as source:
        exec(compile(source.read(), path, "exec"), module.__dict__)
    return module


NAMES = [
    # id, order string, meaning, name
    (0x0D0012, "move", "move", "Move"),
    (0x0D000D, "getitem", "pick up item", "Pick Up Item"),
    (0x0D0013, "", "return to guard position (the game issues it itself)", "Return to Guard Position"),
    (0x0D0021, "dropitem", "drop or give item", "Drop or Give Item"),
    (0x0D0035, "autoharvestgold", "auto-harvest gold", "Auto-Harvest Gold"),
    (0x0D00DA, "antimagicshell", "Anti-magic Shell", "Anti-magic Shell"),
    (0x0D026A, "elementalfury", "Storm, Earth, And Fire", "Storm, Earth, And Fire"),
    (0x0D00F6, "wispharvest", "gather (Wisp)", "Gather (Wisp)"),
    (0x0D0014, "AImove", "move (AI order)", "Move (AI order)"),
    (0x0D002A, "", "use the item in the third inventory slot (no order string)", "Use Item (slot 3)"),
    (0x0D0027, "", "move the target item to the sixth inventory slot (no order string)", "Move Item (slot 6)"),
    (0x0D003D, "", "revive dead hero 3 at the altar (no order string)", "Revive Hero (slot 3)"),
    (0x0D01EF, "", "revive dead hero 2 at a tavern (no order string)", "Revive Hero at Tavern (slot 2)"),
    (0x0D0060, "healon", "Heal: autocast on", "Heal (autocast on)"),
    (0x0D0119, "creephealon", "Heal (creep): autocast on", "Heal (creep, autocast on)"),
    (0x0D0054, "", "Get Corpse: autocast off (Meat Wagon; no order string)", "Get Corpse (autocast off)"),
    (0x0D00AB, "unbearform", "Bear Form: turn off / revert", "Bear Form (off)"),
    (0x0D0123, "", "use Tome of Attack (item, no order string)", "Use Tome of Attack"),
    (0x0D00F7, "auraunholy", "order string of an ability that the 1.27 data does not list", "Unholy Aura"),
    (0x0D028B, "", "unknown (no source names it)", ""),
    (0x0D0003, "smart", "right-click: move, attack, follow, gather or pick up", "Right Click"),
]

# Meanings no rule knows stop the run rather than give a half-made name.
UNKNOWN = [
    (0x0D0999, "", "neutral building: select user"),
    (0x0D0999, "", "open the build menu / build"),
    (0x0D0999, "newstring", "order string of an ability that the 1.27 data does not list"),
    (0x0D0999, "", "use the item in the seventh inventory slot"),
]

ORDERS_HEAD = "id\tid_dec\torder_string\tmeaning\tabilities\tsource\n"
OBJECTS_HEAD = "code\tkind\trace\tname\tscope\tnote\tsource\n"
HEROES_HEAD = "hero\tname\trace\tskill1\tskill2\tskill3\tultimate\tsame_slot\n"
LICH = "Ulic\tLich\tUndead\tAUfn\tAUfu\tAUdr\tAUdd\tAUfa=AUfu\n"


class DisplayNameTest(unittest.TestCase):
    def test_names(self):
        for order_id, order_string, meaning, name in NAMES:
            with self.subTest(meaning=meaning):
                self.assertEqual(make_names.display_name(order_id, order_string, meaning)[0], name)

    def test_unknown_meanings_stop_the_run(self):
        for order_id, order_string, meaning in UNKNOWN:
            with self.subTest(meaning=meaning):
                with self.assertRaises(make_names.SourceError):
                    make_names.display_name(order_id, order_string, meaning)

    def test_c_strings(self):
        for text, literal in [("Peasant", '"Peasant"'), ('a"b\\c', '"a\\"b\\\\c"'), ("What??!", '"What?\\?!"'),
                              ("\u00e9\t", '"\\303\\251\\011"'), ("", '""')]:
            with self.subTest(text=text):
                self.assertEqual(make_names.c_string(text), literal)


class CheckTest(unittest.TestCase):
    def run_script(self, *args):
        env = dict(os.environ)
        env.pop("VESMARK_NAMES", None)
        done = subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True, env=env)
        return done.returncode, done.stdout + done.stderr

    def tables(self, folder, orders, objects, heroes=""):
        """Writes the tables; the orders follow the rows of the classic orders,
        which every source must hold."""
        classic = "".join("0x%06X\t%d\t\t%s\t\tW\n" % (i, i, name.lower())
                          for i, name in sorted(make_names.CLASSIC.items()))
        with open(os.path.join(folder, "orderids.tsv"), "w") as f:
            f.write(ORDERS_HEAD + classic + orders)
        with open(os.path.join(folder, "objects.tsv"), "w") as f:
            f.write(OBJECTS_HEAD + objects)
        with open(os.path.join(folder, "heroes.tsv"), "w") as f:
            f.write(HEROES_HEAD + heroes)

    def test_a_missing_folder_skips_the_check(self):
        with tempfile.TemporaryDirectory() as folder:
            status, output = self.run_script("--check", os.path.join(folder, "gone"))
        self.assertEqual(status, 0)
        self.assertIn("skipped", output)

    def test_other_tables_differ_from_the_committed_file(self):
        with tempfile.TemporaryDirectory() as folder:
            self.tables(folder, "", "hpea\tunit\tHuman\tPeasant\tmelee\t\tG\n")
            status, output = self.run_script("--check", folder)
        self.assertEqual(status, 1)
        self.assertIn("is not what", output)

    def test_faults_in_the_tables_name_their_line(self):
        hpea = "hpea\tunit\tHuman\tPeasant\tmelee\t\tG\n"
        cases = [
            # lines 2-14 are the classic orders
            ("0x0D0005\t851972\t\tstunned\t\tW\n", hpea, "orderids.tsv line 15: id_dec 851972 is not 0x0D0005"),
            ("0x0D0004\t851972\tstop\tstop\t\tW\n", hpea, "orderids.tsv line 15: id 0x0D0004 a second time"),
            ("0x0D0005\t851973\t\tsee: what\t\tW\n", hpea, "orderids.tsv line 15 (0x0D0005): no rule for 'see: what'"),
            ("", "hpea\tunit\tMurloc\tPeasant\tmelee\t\tG\n", "objects.tsv line 2: unknown race 'Murloc'"),
            ("", "hpe\tunit\tHuman\tPeasant\tmelee\t\tG\n", "objects.tsv line 2: code 'hpe'"),
            ("", hpea + hpea, "objects.tsv line 3: code hpea a second time"),
            ("", "hpea\tunit\tHuman\tPeasant\n", "objects.tsv line 2: 4 fields, not 7"),
            ("", "Rema\tupgrade\tNight Elf\tA\tmelee\tA / B / C / D\tG\n", "objects.tsv line 2: 4 level names"),
            ("", hpea, "heroes.tsv line 2: AUfa stands for AUxx", LICH.replace("AUfa=AUfu", "AUfa=AUxx")),
            ("", hpea, "heroes.tsv line 2: code 'AU'", LICH.replace("AUfn", "AU")),
        ]
        for orders, objects, message, *heroes in cases:
            with self.subTest(message=message), tempfile.TemporaryDirectory() as folder:
                self.tables(folder, orders, objects, *heroes)
                status, output = self.run_script("--check", folder)
                self.assertEqual(status, 1)
                self.assertIn(message, output)

    def test_the_classic_names_are_kept(self):
        with tempfile.TemporaryDirectory() as folder:
            self.tables(folder, "", "")
            path = os.path.join(folder, "orderids.tsv")
            with open(path) as f:
                text = f.read().replace("\tstop\t", "\thalt\t")
            with open(path, "w") as f:
                f.write(text)
            status, output = self.run_script("--check", folder)
        self.assertEqual(status, 1)
        self.assertIn("order 0x0D0004 must be named 'Stop' as in the classic tables, not 'Halt'", output)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        SCRIPT = sys.argv.pop(1)
    make_names = load(SCRIPT)
    unittest.main()
