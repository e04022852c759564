#!/usr/bin/python3
"""scripts/check-stages over small fake trees, each written to a temporary folder.

    test_check_stages.py [CHECK]     (CHECK: the script, by default ../../scripts/check-stages)
"""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "..", "scripts", "check-stages")

# A core of three stages and both fronts, every include looking down or sideways.
CLEAN = {
    "replay/base/Cursor.h": "#pragma once\n#include <cstdint>\n",
    "replay/base/Cursor.cpp": '#include "Cursor.h"\n',
    "replay/container/ReplayFile.h": '#pragma once\n#include "base/Cursor.h"\n',
    "replay/container/ReplayFile.cpp": '#include "ReplayFile.h"\n#include "container/ReplayFile.h"\n',
    "replay/container/Layout.h": "#pragma once\n",
    "replay/names/Names.h": '#pragma once\n#include "../base/Cursor.h"\n',
    "replay/names/Table.h": "#pragma once\n",
    "replay/Stats.h": "#pragma once\n",
    "replay/Replay.h": '#pragma once\n#include "container/ReplayFile.h"\n#include "names/Names.h"\n',
    "replay/Replay.cpp": '#include "Replay.h"\n#include <zlib.h>\n',
    "ui/TextRules.h": "#pragma once\n",
    "ui/TextRules.cpp": '#include "TextRules.h"\n#include "Replay.h"\n',
    "ui/Dialog.cpp": '#include "Platform.h"\n#include "TextRules.h"\n',
    "platform/Platform.h": "#pragma once\n",
    "cli/Main.cpp": '#include "TextRules.h"\n#include "Replay.h"\n#include "Views.h"\n',
    "cli/Views.h": '#pragma once\n#include "Replay.h"\n',
    "cli/Views.cpp": '#include "Views.h"\n#include "TextRules.h"\n',
}


def tree(changes):
    """CLEAN with the files of changes added or replaced."""
    files = dict(CLEAN)
    files.update(changes)
    return files


CASES = [
    # name, files, exit status, lines printed (None: only the status is checked)
    ("a clean tree passes", CLEAN, 0, None),
    ("system includes are not looked at",
     tree({"replay/base/Cursor.h": '#pragma once\n#include <Replay.h>\n#include <names/Names.h>\n'}), 0, None),
    ("an include of a higher stage fails with its line",
     tree({"replay/base/Cursor.h": '#pragma once\n\n#include "container/Layout.h"\n'}), 1,
     ["replay/base/Cursor.h:3: base includes container/Layout.h of stage container"]),
    ("a bare name is the load's file from a stage folder",
     tree({"replay/container/ReplayFile.cpp": '#include "ReplayFile.h"\n#include "Stats.h"\n'}), 1,
     ["replay/container/ReplayFile.cpp:2: container includes Stats.h of stage load"]),
    ("a relative path that climbs a stage fails too",
     tree({"replay/base/Cursor.cpp": '#include "Cursor.h"\n#include "../names/Table.h"\n'}), 1,
     ["replay/base/Cursor.cpp:2: base includes names/Table.h of stage names"]),
    ("a header that is not there fails",
     tree({"replay/names/Names.h": '#pragma once\n#include "base/Gone.h"\n'}), 1,
     ["replay/names/Names.h:2: names includes base/Gone.h, which does not exist"]),
    ("a bare name of another folder is not there",
     tree({"replay/container/ReplayFile.h": '#pragma once\n#include "Cursor.h"\n'}), 1,
     ["replay/container/ReplayFile.h:2: container includes Cursor.h, which does not exist"]),
    ("the core cannot see the fronts",
     tree({"replay/Replay.cpp": '#include "Replay.h"\n#include "TextRules.h"\n'}), 1,
     ["replay/Replay.cpp:2: load includes ui/TextRules.h from outside the core"]),
    ("a folder that is no stage fails",
     tree({"replay/misc/Extra.h": "#pragma once\n"}), 1,
     ["replay/misc/Extra.h: replay/misc/Extra.h is in no stage folder "
      "(base, container, header, actions, blocks, names, story, or directly in replay/)"]),
    ("units of one stage in a circle fail, through a header and a .cpp",
     tree({"replay/names/Lookup.h": '#pragma once\n#include "Names.h"\n',
          "replay/names/Names.cpp": '#include "Names.h"\n#include "Lookup.h"\n'}), 1,
     ["circle: replay/names/Lookup -> replay/names/Names -> replay/names/Lookup",
      "  replay/names/Lookup.h:2: includes Names.h",
      "  replay/names/Names.cpp:2: includes Lookup.h"]),
    ("a circle of three units of a front",
     tree({"cli/Views.h": '#pragma once\n#include "Output.h"\n',
          "cli/Output.h": '#pragma once\n#include "Format.h"\n',
          "cli/Format.cpp": '#include "Format.h"\n#include "Views.h"\n',
          "cli/Format.h": '#pragma once\n'}), 1,
     ["circle: cli/Format -> cli/Views -> cli/Output -> cli/Format",
      "  cli/Format.cpp:2: includes Views.h",
      "  cli/Views.h:2: includes Output.h",
      "  cli/Output.h:2: includes Format.h"]),
    ("a circle across the fronts",
     tree({"ui/TextRules.cpp": '#include "TextRules.h"\n#include "Views.h"\n'}), 1,
     ["circle: cli/Views -> ui/TextRules -> cli/Views",
      "  cli/Views.cpp:2: includes TextRules.h",
      "  ui/TextRules.cpp:2: includes Views.h"]),
]


class CheckStages(unittest.TestCase):
    def run_check(self, files):
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w") as f:
                    f.write(text)
            return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)

    def test_cases(self):
        for name, files, status, lines in CASES:
            with self.subTest(name):
                result = self.run_check(files)
                self.assertEqual(result.returncode, status, result.stdout + result.stderr)
                if lines is not None:
                    self.assertEqual(result.stdout.splitlines(), lines)

    def test_clean_tree_says_so(self):
        result = self.run_check(CLEAN)
        self.assertEqual(result.stderr, "")
        self.assertIn("no include looks up a stage, no units form a circle", result.stdout)

    def test_every_fault_is_listed(self):
        files = tree({"replay/base/Cursor.h": '#pragma once\n#include "Stats.h"\n#include "base/Gone.h"\n',
                      "replay/names/Lookup.h": '#pragma once\n#include "Names.h"\n',
                      "replay/names/Names.cpp": '#include "Names.h"\n#include "Lookup.h"\n'})
        result = self.run_check(files)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout.splitlines(),
                         ["replay/base/Cursor.h:2: base includes Stats.h of stage load",
                          "replay/base/Cursor.h:3: base includes base/Gone.h, which does not exist",
                          "circle: replay/names/Lookup -> replay/names/Names -> replay/names/Lookup",
                          "  replay/names/Lookup.h:2: includes Names.h",
                          "  replay/names/Names.cpp:2: includes Lookup.h"])

    def test_no_core_is_a_usage_error(self):
        result = self.run_check({"ui/TextRules.h": "#pragma once\n"})
        self.assertEqual(result.returncode, 2)
        self.assertIn("no replay/ folder", result.stderr)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        CHECK = sys.argv.pop(1)
    unittest.main()
