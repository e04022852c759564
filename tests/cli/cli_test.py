#!/usr/bin/env python3
"""Golden cases of vesmark-cli: arguments, exit code, exact stdout, exact stderr.

Usage: cli_test.py VESMARK_CLI MAKE_CLI_FIXTURES WORK_FOLDER
The fixture maker writes the replays (laid out by the fixture writer) into the
work folder; every case runs the built binary there.
"""
import codecs
import fcntl
import glob
import json
import os
import pty
import re
import shutil
import subprocess
import sys
import termios
import struct
import unicodedata
import unittest
import zlib

CLI = None
FOLDER = None

BASIC_HEAD = (
    "Team 1 won (last team standing): Grubby (Orc) vs Moon (Night Elf) \u00b7 1:01 \u00b7 (2)EchoIsles\n"
    "basic.w3g (1v1 or FFA)\n"
    "Map:      (2)EchoIsles\n"
    "Duration: 00:01:01\n"
    "Game:     1v1, OR v NE\n"
    "Platform: lan or custom\n"
    "Seed:     0\n"
    "Game id:  fa43060ee4e4fb086da4f93e78a4f5a2\n"
    "\n"
    "Player   Race       Actions  Rec/min\n"
    "Grubby   Orc              2        1\n"
    "Moon     Night Elf        3        2\n"
    "Watcher  Observer         0        0\n"
)
BASIC_STORY = (
    "\n"
    "Start spots\n"
    "Spot  Player   Team\n"
    "1     Grubby   1\n"
    "2     Moon     2\n"
    "3     Watcher  -\n"
    "\n"
    "Results\n"
    "Team  Player  Colour  Race       Result  Left      Leave   Counted  APM\n"
    "1     Grubby  red     Orc        win     -         stayed        2    1\n"
    "2     Moon    blue    Night Elf  loss    00:00:01  left          1   48\n"
    "Observers: Watcher\n"
    "Winner: team 1 (last team standing)\n"
)
BASIC_ACTIONS = (
    "\n"
    "Time      Player   Action         Parameters\n"
    "00:00:00  Grubby   Train          Orc peo\n"
    "00:00:00  Moon     Right Click    40 03 00 00 00 00 00 20 C5\n"
    "00:00:01  Grubby   HotKey Select  1\n"
    "00:00:01  Moon     1A\n"
    "00:00:01  Moon     Leave Game     0001 02 08 00 00 00 00 00 00 00\n"
)
BASIC_TSV_HEAD = (
    "title\tbasic.w3g (1v1 or FFA)\n"
    "map\t(2)EchoIsles\n"
    "duration\t00:01:01\n"
    "player\tGrubby\tOrc\t2\t1\n"
    "player\tMoon\tNight Elf\t3\t2\n"
    "player\tWatcher\tObserver\t0\t0\n"
)
BASIC_TSV_ACTIONS = (
    "action\t00:00:00\tGrubby\tTrain\tOrc peo\n"
    "action\t00:00:00\tMoon\tRight Click\t40 03 00 00 00 00 00 20 C5 \n"
    "action\t00:00:01\tGrubby\tHotKey Select\t1 \n"
    "action\t00:00:01\tMoon\t1A\t\n"
    "action\t00:00:01\tMoon\tLeave Game\t0001 02 08 00 00 00 00 00 00 00 \n"
)
def story(left_ms, leave_reason, result, apm_present, timeline, build_order=(), how=None, **breakdown):
    """A player's story members: how he ended (result None: an observer's), his counted
    APM and timeline, the kinds of actions he counted (as keywords), his build order."""
    kinds = ("rightClick", "select", "hotkeyAssign", "hotkeySelect", "ability", "build", "train",
             "research", "item", "other")
    leave = {"how": how or ("stayed" if left_ms is None else "left"), "timeMs": left_ms}
    return {"leftMs": left_ms, "leaveReason": leave_reason, "leave": leave, "result": result,
            "counted": sum(breakdown.values()), "apmPresent": apm_present, "apmTimeline": timeline,
            "breakdown": {kind: breakdown.get(kind, 0) for kind in kinds},
            "buildOrder": list(build_order), "heroes": [], "items": []}


BASIC_JSON = {
    "file": "basic.w3g", "title": "basic.w3g (1v1 or FFA)", "map": "(2)EchoIsles",
    "mapPath": "Maps\\FrozenThrone\\(2)EchoIsles", "gameType": 1, "gameTypeName": "1v1 or FFA",
    "version": 4, "durationMs": 61999, "duration": "00:01:01",
    "teamShape": "1v1", "vsComputer": False, "matchup": "OR v NE", "platform": "lan or custom",
    "randomSeed": 0, "mapSha1": None, "mapChecksum": None, "gameId": "fa43060ee4e4fb086da4f93e78a4f5a2",
    "players": [
        {"id": 1, "name": "Grubby", "race": "Orc", "raceFlags": 2, "team": 0, "colour": 0,
         "startSpot": 0, "actions": 2, "apm": 1, **story(None, None, "win", 1, [2, 0], hotkeySelect=1, ability=1)},
        {"id": 2, "name": "Moon", "race": "Night Elf", "raceFlags": 4, "team": 1, "colour": 1,
         "startSpot": 1, "actions": 3, "apm": 2, **story(1250, "lost (buildings destroyed)", "loss", 48, [1, 0], ability=1)},
        {"id": 3, "name": "Watcher", "race": "Observer", "raceFlags": 32, "team": 12, "colour": 12,
         "startSpot": 2, "actions": 0, "apm": 0, **story(None, None, None, 0, [0, 0])},
    ],
    "chat": [], "lobbyChat": [], "winner": {"team": 0, "rule": "last team standing"},
    "settings": {"speed": "", "visibility": "", "observers": "", "teamsTogether": False, "lockTeams": False,
                 "sharedControl": False, "randomRaces": False, "randomHero": False, "host": "Host",
                 "saver": ""},
    "mmd": {"variables": {}, "values": {}, "events": [], "flags": {}},
    "actions": [
        {"time": "00:00:00", "timeMs": 250, "playerId": 1, "player": "Grubby", "blockType": 31,
         "actionId": 16, "action": "Train", "parameters": "Orc peo"},
        {"time": "00:00:00", "timeMs": 250, "playerId": 2, "player": "Moon", "blockType": 31,
         "actionId": 18, "action": "Right Click", "parameters": "40 03 00 00 00 00 00 20 C5 "},
        {"time": "00:00:01", "timeMs": 1250, "playerId": 1, "player": "Grubby", "blockType": 31,
         "actionId": 24, "action": "HotKey Select", "parameters": "1 "},
        {"time": "00:00:01", "timeMs": 1250, "playerId": 2, "player": "Moon", "blockType": 31,
         "actionId": 26, "action": "1A", "parameters": ""},
        {"time": "00:00:01", "timeMs": 1250, "playerId": 2, "player": "Moon", "blockType": 23,
         "actionId": 0, "action": "Leave Game", "parameters": "0001 02 08 00 00 00 00 00 00 00 "},
    ],
}
EMPTY_HUMAN = (
    "No winner told by the replay: Host (Random) \u00b7 0:00\n"
    "empty.w3g (unknown)\n"
    "Map:\n"
    "Duration: 00:00:00\n"
    "Game:     1 team, RD\n"
    "Platform: lan or custom\n"
    "Seed:     0\n"
    "Game id:  3e0016ecf9ab72e12d175fa47af64fc0\n"
    "\n"
    "Player  Race    Actions  Rec/min\n"
    "Host    Random        0        0\n"
    "\n"
    "Start spots\n"
    "Spot  Player  Team\n"
    "1     Host    1\n"
    "\n"
    "Time  Player  Action  Parameters\n"
)

# The names of the odd-name fixture, as bytes, in table order.
ALL_BYTES = bytes(range(1, 256))
ODD_NAMES = [
    b"Tab\there",
    b"Line\nbreak\rCR\\back\"quote",
    b"\xe9l\xe8ve\xff\x80",
    ALL_BYTES,
    "\u00dcn\u00efc\u00f8d\u00e9".encode("utf-8"),
    b"\x1b]0;title\x07\x1b[31mred\xc2\x9b",
]
ODD_FILE = "odd\tname.w3g"
# Windows-1252 at 0x80..0x9F, written out; its five undefined bytes stay U+0081,
# U+008D, U+008F, U+0090 and U+009D.
CP1252_HIGH = ("\u20ac\x81\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\x8d\u017d\x8f"
               "\x90\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\x9d\u017e\u0178")
# The odd names in --json, row for row: the text, and the bytes handed back
# beside it (`nameBytes`) when they are not UTF-8.
ODD_JSON_NAMES = [
    ("Tab\there", None),
    ("Line\nbreak\rCR\\back\"quote", None),
    ("\u00e9l\u00e8ve\u00ff\u20ac", "e96ce87665ff80"),
    ("".join(map(chr, range(1, 0x80))) + CP1252_HIGH + "".join(map(chr, range(0xA0, 0x100))),
     ALL_BYTES.hex()),
    ("\u00dcn\u00efc\u00f8d\u00e9", None),
    ("\x1b]0;title\x07\x1b[31mred\x9b", None),
]
CORRUPTED = "corrupted.w3g: This replay is corrupted\n"
TRY_HELP = "Try 'vesmark-cli --help' for more information.\n"


def run(*args, stdout=subprocess.PIPE, prefix=(), env=None):
    # A hang (a FIFO opened, say) fails the case instead of stopping the run.
    result = subprocess.run([*prefix, CLI, *args], cwd=FOLDER, stdout=stdout, stderr=subprocess.PIPE, timeout=60,
                            env=dict(os.environ, **env) if env else None)
    return result.returncode, result.stdout, result.stderr.decode("latin-1")


def at_terminal(args, stream, width=None):
    """Runs vesmark-cli with standard output or standard error (stream) on a
    terminal, the other one a pipe: the result and what the terminal showed."""
    master, slave = pty.openpty()
    try:
        if width is not None:
            fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, width, 0, 0))
        streams = {"stdout": subprocess.PIPE, "stderr": subprocess.PIPE, stream: slave}
        result = subprocess.run([CLI, *args], cwd=FOLDER, timeout=60, **streams)
        os.close(slave)
        slave = None
        shown = b""
        try:
            while chunk := os.read(master, 4096):
                shown += chunk
        except OSError:
            pass  # the terminal is closed once it is read
    finally:
        os.close(master)
        if slave is not None:
            os.close(slave)
    return result, shown


# Inputs that are no replay to read, in bad/, with what vesmark-cli says of each.
BAD_ERRORS = {
    "bad/cut.w3g": "cut short",                      # ten bytes less than its header declares
    "bad/fifo.w3g": "not a regular file",            # would hang if opened
    "bad/locked.w3g": "cannot open: Permission denied",
    "bad/loop.w3g": "cannot open: Too many levels of symbolic links",
    "bad/short.w3g": "cut short",                    # 40 bytes: no whole header
    "bad/x.w3g": "not a regular file",               # a folder
    "bad/zero.w3g": "empty file",
}


def make_bad_inputs():
    bad = os.path.join(FOLDER, "bad")
    os.makedirs(os.path.join(bad, "x.w3g"))
    with open(os.path.join(FOLDER, "random.w3g"), "rb") as f:
        whole = f.read()
    for name, data in (("cut.w3g", whole[:-10]), ("short.w3g", whole[:40]), ("zero.w3g", b""),
                       ("locked.w3g", whole)):
        with open(os.path.join(bad, name), "wb") as f:
            f.write(data)
    os.chmod(os.path.join(bad, "locked.w3g"), 0)
    os.mkfifo(os.path.join(bad, "fifo.w3g"))
    os.symlink("loop.w3g", os.path.join(bad, "loop.w3g"))


# Root reads a file of mode 000: the unreadable file is tried as nobody then,
# where nobody can reach the files at all (a checkout in a private folder he
# cannot; the unreadable file is left out there).
SETPRIV = ("setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups")


def as_nobody(*paths):
    """The prefix that runs a command as nobody, or () when not needed or not possible."""
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        return ()
    reach = subprocess.run([*SETPRIV, "test", "-r", FOLDER, *sum((["-a", "-r", p] for p in paths), [])],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return SETPRIV if reach.returncode == 0 else ()


def can_lock(prefix):
    return os.geteuid() != 0 or bool(prefix)


def cp1252_byte(b):
    return chr(b) if b < 0x80 or b >= 0xA0 else CP1252_HIGH[b - 0x80]


def rule_errors(error):
    return "".join(cp1252_byte(b) for b in error.object[error.start:error.end]), error.end


codecs.register_error("vesmark-rule", rule_errors)


def by_rule(data):
    """The rule for text, written independently of the program: UTF-8, and every
    byte outside a valid sequence as Windows-1252."""
    return data.decode("utf-8", "vesmark-rule")


def is_utf8(data):
    try:
        data.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


def tsv_unescape(field):
    out = bytearray()
    i = 0
    while i < len(field):
        if field[i:i + 1] == b"\\" and i + 1 < len(field):
            out += {b"\\": b"\\", b"t": b"\t", b"n": b"\n", b"r": b"\r"}[field[i + 1:i + 2]]
            i += 2
        else:
            out += field[i:i + 1]
            i += 1
    return bytes(out)


def columns(text):
    """The display width of a text as a terminal shows it."""
    return sum(0 if unicodedata.category(c) in ("Mn", "Me")
               else 2 if unicodedata.east_asian_width(c) in ("W", "F") else 1 for c in text)


def tsv_escape(field):
    """The documented escaping, written independently of the program."""
    return (field.replace(b"\\", b"\\\\").replace(b"\t", b"\\t")
            .replace(b"\n", b"\\n").replace(b"\r", b"\\r"))


class OutputModes(unittest.TestCase):
    def test_each_mode_exactly(self):
        cases = [
            ("terminal", ["basic.w3g"], BASIC_HEAD + BASIC_STORY + BASIC_ACTIONS),
            ("terminal summary", ["--summary", "basic.w3g"], BASIC_HEAD),
            ("terminal, no map and no entries", ["empty.w3g"], EMPTY_HUMAN),
            ("tsv", ["--tsv", "basic.w3g"], BASIC_TSV_HEAD + BASIC_TSV_ACTIONS),
            ("tsv summary, options in any order", ["basic.w3g", "--summary", "--tsv"], BASIC_TSV_HEAD),
            ("tsv without a map", ["--tsv", "empty.w3g"],
             "title\tempty.w3g (unknown)\nmap\t\nduration\t00:00:00\nplayer\tHost\tRandom\t0\t0\n"),
            ("two replays", ["--tsv", "--summary", "basic.w3g", "basic.w3g"], BASIC_TSV_HEAD * 2),
            ("two replays at a terminal", ["--summary", "basic.w3g", "basic.w3g"],
             BASIC_HEAD + "\n" + BASIC_HEAD),
            ("a path with folders", ["--tsv", "--summary", "./../" + os.path.basename(FOLDER) + "/basic.w3g"],
             BASIC_TSV_HEAD),
        ]
        for name, args, expected in cases:
            with self.subTest(name):
                self.assertEqual(run(*args), (0, expected.encode(), ""))

    def test_json_is_one_document_a_line(self):
        code, out, err = run("--json", "basic.w3g", "--", "--tsv")
        self.assertEqual((code, err), (0, ""))
        lines = out.decode("ascii").split("\n")
        self.assertEqual(len(lines), 3)
        self.assertEqual(lines[2], "")
        self.assertEqual(json.loads(lines[0]), BASIC_JSON)
        self.assertEqual(json.loads(lines[1]), dict(BASIC_JSON, file="--tsv", title="--tsv (1v1 or FFA)"))

        code, out, err = run("--json", "--summary", "basic.w3g")
        summary = dict(BASIC_JSON)
        del summary["actions"]
        self.assertEqual((code, json.loads(out), err), (0, summary, ""))

    def test_core_notices_go_to_stderr(self):
        # The reader's one notice on standard output, for a block over 8200 bytes.
        expected = BASIC_TSV_HEAD.replace("basic.w3g", "big-block.w3g")
        self.assertEqual(run("--tsv", "--summary", "big-block.w3g"),
                         (0, expected.encode(), "Too big - creating temp buffer!\n"))

    def test_double_dash_ends_the_options(self):
        code, out, err = run("--summary", "--", "--tsv")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out, BASIC_HEAD.replace("basic.w3g", "--tsv").encode())


class PlayedRace(unittest.TestCase):
    """A file of its own layout: the race a Random pick played, in every view."""

    def test_beside_the_pick_in_every_view(self):
        self.assertEqual(run("--summary", "random.w3g"), (0, (
            "Team 2 won (leave results): Moon (Night Elf) vs Grubby (Orc) \u00b7 1:00 \u00b7 (2)EchoIsles\n"
            "random.w3g (1v1 ladder)\n"
            "Map:      (2)EchoIsles\n"
            "Duration: 00:01:00\n"
            "Version:  W3XP 1.26, build 6059 (header 1, patch 26)\n"
            "Game:     1v1, OR v NE\n"
            "Platform: battle.net ladder\n"
            "Seed:     195948557\n"
            "Map hash: SHA-1 a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3, checksum 12345678\n"
            "Game id:  d7da052cdddb47afcf79b5619fcf0be1\n"
            "\n"
            "Player  Race                Actions  Rec/min\n"
            "Grubby  Orc                       0        0\n"
            "Moon    Random (Night Elf)        3        3\n").encode(), ""))
        self.assertEqual(run("--summary", "--tsv", "random.w3g"), (0, (
            "title\trandom.w3g (1v1 ladder)\n"
            "map\t(2)EchoIsles\n"
            "duration\t00:01:00\n"
            "player\tGrubby\tOrc\t0\t0\n"
            "player\tMoon\tRandom (Night Elf)\t3\t3\n").encode(), ""))
        code, out, err = run("--summary", "--json", "random.w3g")
        self.assertEqual((code, err), (0, ""))
        document = json.loads(out)
        self.assertEqual(document["gameTypeName"], "1v1 ladder")
        self.assertEqual({key: document[key] for key in ("teamShape", "vsComputer", "matchup", "platform",
                                                         "randomSeed", "mapSha1", "mapChecksum", "gameId")},
                         {"teamShape": "1v1", "vsComputer": False, "matchup": "OR v NE",
                          "platform": "battle.net ladder", "randomSeed": 195948557,
                          "mapSha1": "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3", "mapChecksum": "12345678",
                          "gameId": "d7da052cdddb47afcf79b5619fcf0be1"})
        # Two wisps ordered at once: one step of two orders.
        wisps = {"timeMs": 250, "verb": "train", "object": "ewsp", "objectName": "Wisp", "orders": 2}
        self.assertEqual(document["players"], [
            {"id": 1, "name": "Grubby", "race": "Orc", "raceFlags": 2, "team": 0, "colour": 0,
             "startSpot": 0, "actions": 0, "apm": 0, **story(None, None, "loss", 0, [0])},
            {"id": 2, "name": "Moon", "race": "Random (Night Elf)", "raceFlags": 32,
             "playedRace": "Night Elf", "team": 1, "colour": 1, "startSpot": 1, "actions": 3, "apm": 3,
             **story(250, "won", "win", 480, [2], [wisps], how="saver", train=2)},
        ])

class Names(unittest.TestCase):
    def test_tsv_escapes_only_backslash_tab_lf_cr(self):
        code, out, err = run("--tsv", ODD_FILE)
        self.assertEqual((code, err), (0, ""))
        races = [b"Human", b"Human", b"Orc", b"Night Elf", b"Undead", b"Human"]
        expected = (b"title\todd\\tname.w3g (custom)\n"
                    b"map\tTab\\tMap\n"
                    b"duration\t00:00:10\n")
        for name, race in zip(ODD_NAMES, races):
            expected += b"player\t" + tsv_escape(name) + b"\t" + race + b"\t1\t6\n"
        for group, name in enumerate(ODD_NAMES, 1):
            expected += b"action\t00:00:00\t" + tsv_escape(name) + b"\tHotKey Select\t%d \n" % group
        self.assertEqual(out, expected)
        # Every record is one line of five fields, whatever the names hold.
        for line in out.split(b"\n")[3:-1]:
            self.assertEqual(len(line.split(b"\t")), 5, line)

    def test_json_reads_names_by_the_text_rule(self):
        code, out, err = run("--json", ODD_FILE)
        self.assertEqual((code, err), (0, ""))
        document = json.loads(out.decode("utf-8"))  # the output itself is valid UTF-8
        names = [(player["name"], player.get("nameBytes")) for player in document["players"]]
        self.assertEqual(names, ODD_JSON_NAMES)
        self.assertEqual([(a["player"], a.get("playerBytes")) for a in document["actions"]], ODD_JSON_NAMES)
        self.assertEqual([bytes.fromhex(b) if b else n.encode("utf-8") for n, b in names], ODD_NAMES)
        self.assertEqual(document["file"], ODD_FILE)
        self.assertEqual(document["map"], "Tab\tMap")
        # No raw control character: every one is escaped.
        self.assertFalse(any(b < 0x20 or b == 0x7F for b in out.rstrip(b"\n")))

    def test_terminal_shows_controls_as_escapes(self):
        code, out, err = run(ODD_FILE)
        self.assertEqual((code, err), (0, ""))
        text = out.decode("latin-1")
        # Behind the result line, whose names are escaped like every other text.
        self.assertTrue(text.split("\n", 1)[1].startswith("odd\\tname.w3g (custom)\nMap:      Tab\\tMap\n"))
        self.assertIn("\\x1b]0;title\\x07\\x1b[31mred\\x9b", text)
        self.assertIn("Line\\nbreak\\rCR\\back\"quote", text)
        self.assertFalse(any(b < 0x20 and b != 0x0A for b in out))
        self.assertNotIn(b"\x7f", out)
        self.assertNotIn(b"\xc2\x9b", out)
        # Valid UTF-8 stays as it is and takes one column a character.
        lines = out.split(b"\n")
        row = next(line for line in lines if line.startswith(ODD_NAMES[4]))
        race_column = len(row[:row.index(b"Undead")].decode("utf-8"))
        self.assertEqual(race_column, lines[10].index(b"Human"))


# The names of the Unicode fixture as bytes, in table order (the file maker's
# UnicodeNames): Сергей, 小猫爱干净#3102, 小猫 with 爱 cut after two of its bytes,
# Ame + a combining acute + lie, and Windows-1252 "Caf\xe9" with the undefined 0x81.
UNICODE_NAMES = [
    b"\xd0\xa1\xd0\xb5\xd1\x80\xd0\xb3\xd0\xb5\xd0\xb9",
    b"\xe5\xb0\x8f\xe7\x8c\xab\xe7\x88\xb1\xe5\xb9\xb2\xe5\x87\x80#3102",
    b"\xe5\xb0\x8f\xe7\x8c\xab\xe7\x88",
    b"Ame\xcc\x81lie",
    b"Caf\xe9\x81",
]
UNICODE_FILES = ["\u5c0f\u732b\u7231\u5e72\u51c0.w3g", "\u0421\u0435\u0440\u0433\u0435\u0439.w3g"]
UNICODE_HUMAN = (
    "No winner told by the replay: \u0421\u0435\u0440\u0433\u0435\u0439 (Human), \u5c0f\u732b\u7231\u5e72\u51c0#3102 (Orc) vs "
    "\u5c0f\u732b\u00e7\u02c6 (Night Elf), Ame\u0301lie (Undead) vs Caf\u00e9\\x81 (Human) \u00b7 0:10 \u00b7 \uc9c0\ub3c4\n"
    "\u5c0f\u732b\u7231\u5e72\u51c0.w3g (custom)\n"
    "Map:      \uc9c0\ub3c4\n"
    "Duration: 00:00:10\n"
    "Game:     2v2v1, HU+OR v NE+UD v HU\n"
    "Platform: lan or custom\n"
    "Seed:     0\n"
    "Game id:  41296b39958d51d3488ba81f987f0fcd\n"
    "\n"
    "Player           Race       Actions  Rec/min\n"
    "\u0421\u0435\u0440\u0433\u0435\u0439           Human            1        6\n"
    "\u5c0f\u732b\u7231\u5e72\u51c0#3102  Orc              1        6\n"
    "\u5c0f\u732b\u00e7\u02c6           Night Elf        1        6\n"
    "Ame\u0301lie           Undead           1        6\n"
    "Caf\u00e9\\x81         Human            1        6\n"
    "\n"
    "Start spots\n"
    "Spot  Player           Team\n"
    "1     \u0421\u0435\u0440\u0433\u0435\u0439           1\n"
    "2     \u5c0f\u732b\u7231\u5e72\u51c0#3102  1\n"
    "3     \u5c0f\u732b\u00e7\u02c6           2\n"
    "4     Ame\u0301lie           2\n"
    "5     Caf\u00e9\\x81         3\n"
    "\n"
    "Results\n"
    "Team  Player           Colour  Race       Result   Left  Leave   Counted  APM\n"
    "1     \u0421\u0435\u0440\u0433\u0435\u0439           red     Human      unknown  -     stayed        1    6\n"
    "1     \u5c0f\u732b\u7231\u5e72\u51c0#3102  blue    Orc        unknown  -     stayed        1    6\n"
    "2     \u5c0f\u732b\u00e7\u02c6           teal    Night Elf  unknown  -     stayed        1    6\n"
    "2     Ame\u0301lie           purple  Undead     unknown  -     stayed        1    6\n"
    "3     Caf\u00e9\\x81         yellow  Human      unknown  -     stayed        1    6\n"
    "Winner: not told\n"
    "\n"
    "Time      Player           Action         Parameters\n"
    "00:00:00  \u0421\u0435\u0440\u0433\u0435\u0439           HotKey Select  1\n"
    "00:00:00  \u5c0f\u732b\u7231\u5e72\u51c0#3102  HotKey Select  2\n"
    "00:00:00  \u5c0f\u732b\u00e7\u02c6           HotKey Select  3\n"
    "00:00:00  Ame\u0301lie           HotKey Select  4\n"
    "00:00:00  Caf\u00e9\\x81         HotKey Select  5\n"
)


class UnicodeNames(unittest.TestCase):
    """Names and file names beyond ASCII, and bytes that are not UTF-8."""

    def test_terminal_pads_by_display_width(self):
        code, out, err = run(UNICODE_FILES[0])
        self.assertEqual((code, out.decode("utf-8"), err), (0, UNICODE_HUMAN, ""))
        # The golden text checked against the widths of the Unicode data: the race
        # column and the action column start at the heading's column in every row.
        lines = UNICODE_HUMAN.split("\n")
        for line in lines[10:15]:
            self.assertEqual(columns(line[:re.search(r"  +(?=\S)", line).end()]), lines[9].index("Race"), line)
        for line in lines[18:23]:
            self.assertEqual(columns(line[:line.rindex(" ") + 1]), lines[17].index("Team"), line)
        for line in lines[26:31]:
            self.assertEqual(columns(line[:line.index("unknown")]), lines[25].index("Result"), line)
        for line in lines[34:39]:
            self.assertEqual(columns(line[:line.index("HotKey")]), lines[33].index("Action"), line)

    def test_terminal_shows_other_bytes_by_the_rule(self):
        code, out, err = run(ODD_FILE)
        self.assertEqual((code, err), (0, ""))
        text = out.decode("utf-8")  # valid UTF-8 whatever the names hold
        shown = ("".join(map(chr, range(0x20, 0x7F))) + "\\x7f\u20ac\\x81" + CP1252_HIGH[2:13] + "\\x8d"
                 + CP1252_HIGH[14] + "\\x8f\\x90" + CP1252_HIGH[17:29] + "\\x9d" + CP1252_HIGH[30:]
                 + "".join(map(chr, range(0xA0, 0x100))))
        self.assertIn(shown, text)
        self.assertIn("\u00e9l\u00e8ve\u00ff\u20ac", text)

    def test_json_gives_text_and_the_bytes_that_are_not_utf8(self):
        for file in UNICODE_FILES:
            with self.subTest(file):
                code, out, err = run("--json", file)
                self.assertEqual((code, err), (0, ""))
                document = json.loads(out.decode("utf-8"))
                self.assertEqual((document["file"], document["title"], document["map"]),
                                 (file, file + " (custom)", "\uc9c0\ub3c4"))
                self.assertEqual([(p["name"], p.get("nameBytes")) for p in document["players"]], [
                    ("\u0421\u0435\u0440\u0433\u0435\u0439", None),
                    ("\u5c0f\u732b\u7231\u5e72\u51c0#3102", None),
                    ("\u5c0f\u732b\u00e7\u02c6", "e5b08fe78cabe788"),
                    ("Ame\u0301lie", None),
                    ("Caf\u00e9\x81", "436166e981"),
                ])
                self.assertEqual([a["player"] for a in document["actions"]],
                                 [p["name"] for p in document["players"]])
                self.assertNotIn(b"Bytes", out.replace(b'"nameBytes"', b"").replace(b'"playerBytes"', b""))
        # A file name that is not UTF-8 is read by the same rule, its bytes beside it.
        code, out, err = run("--json", "--summary", b"caf\xe9.w3g")
        self.assertEqual((code, err), (0, ""))
        document = json.loads(out.decode("utf-8"))
        self.assertEqual({key: document[key] for key in ("file", "fileBytes", "title", "titleBytes")}, {
            "file": "caf\u00e9.w3g", "fileBytes": "636166e92e773367",
            "title": "caf\u00e9.w3g (custom)", "titleBytes": b"caf\xe9.w3g (custom)".hex()})

    def test_tsv_keeps_the_bytes(self):
        code, out, err = run("--tsv", "--summary", UNICODE_FILES[1])
        self.assertEqual((code, err), (0, ""))
        races = [b"Human", b"Orc", b"Night Elf", b"Undead", b"Human"]
        self.assertEqual(out, b"title\t" + UNICODE_FILES[1].encode() + b" (custom)\n"
                         + b"map\t\xec\xa7\x80\xeb\x8f\x84\nduration\t00:00:10\n"
                         + b"".join(b"player\t" + n + b"\t" + r + b"\t1\t6\n" for n, r in zip(UNICODE_NAMES, races)))


class RealReplays(unittest.TestCase):
    """Every real replay with a name beyond ASCII: --json gives each name (and each
    action's player) as the reading of the same bytes by the rule, with `nameBytes`
    exactly when they are not UTF-8, and the terminal's players table stays in its
    columns. The bytes come from --tsv, which keeps them."""

    def test_json_names_are_the_reading_of_their_bytes(self):
        folder = os.environ.get("VESMARK_REPLAYS", "")
        if not os.path.isdir(folder):
            self.skipTest("no folder of real replays (VESMARK_REPLAYS)")
        files = sorted(glob.glob(os.path.join(folder, "**", "*.w3g"), recursive=True))
        if not files:
            self.skipTest("no .w3g files in " + folder)
        checked = 0
        for path in files:
            code, summary, _ = run("--tsv", "--summary", path)
            player_lines = [line for line in summary.split(b"\n") if line.startswith(b"player\t")]
            if code != 0 or all(b < 0x80 for line in player_lines for b in line):
                continue
            with self.subTest(os.path.basename(path)):
                code, tsv, _ = run("--tsv", path)
                records = [line.split(b"\t") for line in tsv.split(b"\n")[:-1]]
                names = [tsv_unescape(r[1]) for r in records if r[0] == b"player"]
                players = [tsv_unescape(r[2]) for r in records if r[0] == b"action"]
                code, out, _ = run("--json", path)
                self.assertEqual(code, 0)
                document = json.loads(out.decode("utf-8"))
                self.assertEqual([(p["name"], p.get("nameBytes")) for p in document["players"]],
                                 [(by_rule(n), None if is_utf8(n) else n.hex()) for n in names])
                self.assertEqual([(a["player"], a.get("playerBytes")) for a in document["actions"]],
                                 [(by_rule(n), None if is_utf8(n) else n.hex()) for n in players])
                self.assertEqual(document["map"], by_rule(tsv_unescape(records[1][1])))
                # At a terminal the race column starts under its heading in every row.
                code, shown, _ = run("--summary", path)
                lines = shown.decode("utf-8").split("\n")
                head = next(i for i, line in enumerate(lines) if line.startswith("Player "))
                for line in lines[head + 1:head + 1 + len(names)]:
                    race = re.search(r"  (Observer|Human|Orc|Night Elf|Undead|Random)", line).start() + 2
                    self.assertEqual(columns(line[:race]), lines[head].index("Race"), line)
                checked += 1
        self.assertGreater(checked, 0, "no replay with a name beyond ASCII in " + folder)
        print("\n%d of %d real replays have names beyond ASCII" % (checked, len(files)), file=sys.stderr)


class Failures(unittest.TestCase):
    def test_a_replay_that_cannot_be_loaded(self):
        missing = os.path.join(FOLDER, "missing.w3g")
        cases = [
            ("scan fails", ["corrupted.w3g"], CORRUPTED),
            ("scan fails, tsv", ["--tsv", "corrupted.w3g"], CORRUPTED),
            ("scan fails, json", ["--json", "corrupted.w3g"], CORRUPTED),
            ("no such file", [missing], missing + ": cannot open: No such file or directory\n"),
        ]
        for path, error in sorted(BAD_ERRORS.items()):
            cases.append((path, [path], path + ": " + error + "\n"))
        cases.append(("two of them, tsv", ["--tsv", "bad/zero.w3g", "bad/x.w3g"],
                      "bad/zero.w3g: empty file\nbad/x.w3g: not a regular file\n"))
        prefix = as_nobody()
        for name, args, err in cases:
            if name == "bad/locked.w3g" and not can_lock(prefix):
                continue
            with self.subTest(name):
                self.assertEqual(run(*args, prefix=prefix), (1, b"", err))

    def test_the_others_are_still_shown(self):
        self.assertEqual(run("--tsv", "--summary", "basic.w3g", "corrupted.w3g", "basic.w3g"),
                         (1, (BASIC_TSV_HEAD * 2).encode(), CORRUPTED))
        self.assertEqual(run("--summary", "corrupted.w3g", "basic.w3g"), (1, BASIC_HEAD.encode(), CORRUPTED))

    def test_a_batch_shows_what_each_file_shows_in_turn(self):
        # Several files load on worker threads: each view and each message still
        # comes in the files' order, as the files one at a time give them.
        missing = os.path.join(FOLDER, "missing.w3g")
        files = ["long.w3g", "basic.w3g", "corrupted.w3g", "big-block.w3g", missing, "empty.w3g",
                 "long.w3g", "corrupted.w3g"] * 3
        for view in ([], ["--summary"], ["--tsv"], ["--json"]):
            singles = [run(*view, name) for name in files]
            shown = [out for code, out, err in singles if code == 0]
            separator = b"\n" if view in ([], ["--summary"]) else b""
            expected = (1, separator.join(shown), "".join(err for code, out, err in singles))
            for jobs in ([], ["--jobs", "1"], ["--jobs", "3"]):
                with self.subTest(view=view, jobs=jobs):
                    self.assertEqual(run(*view, *jobs, *files), expected)

    def test_a_batch_ends_at_a_closed_pipe_or_a_failed_write(self):
        process = subprocess.Popen([CLI, "--json", *["long.w3g"] * 20], cwd=FOLDER,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(process.stdout.read(9), b'{"file":"')
        process.stdout.close()
        with process.stderr:
            err = process.stderr.read()
        self.assertEqual((process.wait(), err), (0, b""))
        if os.path.exists("/dev/full"):
            with open("/dev/full", "wb") as full:
                code, out, err = run("--tsv", *["basic.w3g"] * 20, stdout=full)
            self.assertEqual((code, err), (1, "vesmark-cli: cannot write the output: No space left on device\n"))

    def test_usage_errors(self):
        cases = [
            ("no file", [], "vesmark-cli: no replay file given\n"),
            ("options only", ["--tsv", "--summary"], "vesmark-cli: no replay file given\n"),
            ("unknown option", ["--csv", "basic.w3g"], "vesmark-cli: unknown option '--csv'\n"),
            ("short unknown option", ["-x", "basic.w3g"], "vesmark-cli: unknown option '-x'\n"),
            ("two formats", ["--tsv", "--json", "basic.w3g"],
             "vesmark-cli: --tsv and --json exclude each other\n"),
            ("two formats, one the batch", ["--jsonl", "--json", "basic.w3g"],
             "vesmark-cli: --json and --jsonl exclude each other\n"),
            ("--jobs too many", ["--jobs", "4097", "basic.w3g"],
             "vesmark-cli: --jobs wants a number of files at a time from 0 (one per core) to 4096, not '4097'\n"),
            ("--jobs not a number", ["--jsonl", "--jobs", "two", "basic.w3g"],
             "vesmark-cli: --jobs wants a number of files at a time from 0 (one per core) to 4096, not 'two'\n"),
            ("--jobs negative", ["--jsonl", "--jobs=-1", "basic.w3g"],
             "vesmark-cli: --jobs wants a number of files at a time from 0 (one per core) to 4096, not '-1'\n"),
            ("--jobs without its number", ["--jsonl", "basic.w3g", "--jobs"],
             "vesmark-cli: --jobs: 1 required N missing\n"),
        ]
        for name, args, err in cases:
            with self.subTest(name):
                self.assertEqual(run(*args), (2, b"", err + TRY_HELP))

    def test_help_and_version(self):
        for args in (["--help"], ["-h"], ["basic.w3g", "--help"]):
            with self.subTest(args):
                code, out, err = run(*args)
                self.assertEqual((code, err), (0, ""))
                self.assertTrue(out.startswith(b"Usage: vesmark-cli [OPTION]... FILE...\n"))
                for word in (b"--summary", b"--tsv", b"--json", b"--version", b"Exit status: 0"):
                    self.assertIn(word, out)
                text = out.decode()
                listed = re.findall(r"^  (?:-\w,)?(--[\w-]+)", text.split("Options:\n")[1].split("\n\n")[0], re.M)
                self.assertEqual(listed, ["--help", "--summary", "--tsv", "--json", "--jsonl", "--index", "--with-actions",
                                          "--query", "--jobs", "--html", "--lenient", "--version"])
                examples = text.split("Examples:\n")[1].split("\n\n")[0]
                for option in listed + ["--"]:
                    self.assertRegex(examples, r"vesmark-cli .*" + re.escape(option) + r"( |$)", option)
        code, out, err = run("--version")
        self.assertEqual((code, err), (0, ""))
        self.assertRegex(out.decode(), r"^vesmark-cli \d+\.\d+\.\d+\n$")

    def test_a_closed_pipe_ends_quietly(self):
        process = subprocess.Popen([CLI, "--tsv", "long.w3g"], cwd=FOLDER,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(process.stdout.read(6), b"title\t")
        process.stdout.close()
        with process.stderr:
            err = process.stderr.read()
        self.assertEqual((process.wait(), err), (0, b""))

    @unittest.skipUnless(os.path.exists("/dev/full"), "needs /dev/full")
    def test_a_failed_write_is_reported(self):
        with open("/dev/full", "wb") as full:
            code, out, err = run("--tsv", "basic.w3g", stdout=full)
        self.assertEqual((code, err), (1, "vesmark-cli: cannot write the output: No space left on device\n"))

def fold(crc):
    return (crc ^ (crc >> 16)) & 0xFFFF


def damaged_copies():
    """Copies of random.w3g (a 1.26 file: 68-byte header, 8-byte block headers)
    with one thing wrong each, and the text each view names it by."""
    whole = open("random.w3g", "rb").read()
    first = 0x44

    def write(name, data):
        with open(name, "wb") as f:
            f.write(bytes(data))
        return name

    header = bytearray(whole)
    header[0x40] ^= 0x01  # the stored CRC itself: nothing else changes
    data = bytearray(whole)
    data[first + 6] ^= 0x01  # the block's stored data checksum
    inflate = bytearray(whole)
    inflate[first + 8 + 3] ^= 0x10  # a byte of the block's stream, its checksums made right again
    size = struct.unpack_from("<H", inflate, first)[0]
    struct.pack_into("<HH", inflate, first + 4, 0, 0)
    head = fold(zlib.crc32(bytes(inflate[first:first + 8])))
    struct.pack_into("<HH", inflate, first + 4, head, fold(zlib.crc32(bytes(inflate[first + 8:first + 8 + size]))))
    signature = bytearray(whole)
    signature[3] ^= 0x01
    return [
        (write("damaged-header.w3g", header), "damaged: the header fails its checksum"),
        (write("damaged-block.w3g", data), "damaged: block 1 of 1 fails its checksum"),
        (write("damaged-stream.w3g", inflate), "damaged: block 1 of 1 is corrupted"),
        (write("no-signature.w3g", signature), "not a replay file"),
        (write("text.w3g", b"Not a replay, but text of some length.\n" * 4), "not a replay file"),
    ]


class Refusals(unittest.TestCase):
    def test_each_refusal_in_every_view(self):
        for path, error in damaged_copies():
            not_replay = error == "not a replay file"
            for view in ([], ["--json"], ["--summary"], ["--tsv"], ["--html"]):
                with self.subTest(path=path, view=view):
                    status, out, err = run(*view, path)
                    if view == ["--tsv"] and not_replay:
                        # Read as the classic reading reads any file.
                        self.assertNotIn("not a replay", err)
                        continue
                    shown = "This replay is corrupted" if view == ["--tsv"] else error
                    self.assertEqual((status, out, err), (1, b"", path + ": " + shown + "\n"))
            with self.subTest(path=path, view="--jsonl"):
                status, out, err = run("--jsonl", path, "basic.w3g")
                lines = [json.loads(line) for line in out.splitlines()]
                self.assertEqual((status, lines[0], lines[1]["file"], err), (1, {"file": path, "error": error},
                                                                             "basic.w3g", ""))

    def test_lenient_shows_what_it_reads_and_names_the_damage(self):
        copies = dict(damaged_copies())
        intact = json.loads(run("--json", "random.w3g")[1])
        status, out, err = run("--json", "--lenient", "damaged-header.w3g")
        document = json.loads(out)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(document.pop("damage"), {"block": None, "reason": "header checksum",
                                                  "text": "the header fails its checksum"})
        self.assertEqual(document["players"], intact["players"])
        self.assertEqual(document["actions"], intact["actions"])
        status, out, err = run("--json", "--lenient", "--summary", "damaged-block.w3g")
        self.assertEqual(json.loads(out)["damage"], {"block": 1, "reason": "checksum",
                                                     "text": "block 1 of 1 fails its checksum"})
        status, out, err = run("--lenient", "--summary", "damaged-block.w3g")
        self.assertIn(b"\nWarning:  damaged: block 1 of 1 fails its checksum; shown as far as it reads\n", out)
        status, out, err = run("--html", "--lenient", "damaged-block.w3g")
        self.assertEqual(status, 0)
        self.assertIn(b"block 1 of 1 fails its checksum", out)
        # A file without the signature is read as the classic reading reads it.
        self.assertEqual(run("--lenient", "--tsv", "no-signature.w3g"), run("--tsv", "no-signature.w3g"))
        self.assertIn("not a replay", copies["no-signature.w3g"])
        # Intact files have no damage member.
        self.assertNotIn("damage", json.loads(run("--json", "--lenient", "random.w3g")[1]))

    def test_control_characters_in_a_path_are_escaped(self):
        name = "two\nlines\x1b.w3g"
        with open(name, "wb") as f:
            f.write(b"\x00" * 10)
        self.assertEqual(run(name), (1, b"", "two\\nlines\\x1b.w3g: not a replay file\n"))
        self.assertEqual(run("--tsv", name), (1, b"", "two\\nlines\\x1b.w3g: cut short\n"))
        self.assertEqual(run("--jsonl", name)[1], b'{"file":"two\\nlines\\u001b.w3g","error":"not a replay file"}\n')

    def test_output_file_is_put_in_place_at_the_end(self):
        target = "kept.json"
        with open(target, "wb") as f:
            f.write(b"old\n")
        self.assertEqual(run("--json", "-o", target, "damaged-block.w3g")[0], 1)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"old\n")
        self.assertEqual(run("--json", "-o", target, "basic.w3g"), (0, b"", ""))
        with open(target, "rb") as f:
            self.assertEqual(json.loads(f.read())["file"], "basic.w3g")
        self.assertEqual(glob.glob(target + ".*"), [])
        # A write that fails leaves the file as it was, and no temporary one.
        if os.path.exists("/dev/full") and os.access(".", os.W_OK):
            status, out, err = run("--json", "-o", "/dev/full/x.json", "basic.w3g")
            self.assertEqual(status, 1)
            self.assertIn("cannot write /dev/full/x.json", err)

    def test_page_policy_allows_only_its_own_script_and_style(self):
        import base64
        import hashlib
        page = run("--html", "basic.w3g")[1].decode("ascii")
        policy = re.search(r'http-equiv="Content-Security-Policy" content="([^"]*)"', page).group(1)
        self.assertNotIn("unsafe-inline", policy)
        for directive in ("base-uri 'none'", "form-action 'none'", "connect-src 'none'", "default-src 'none'"):
            self.assertIn(directive, policy)
        for tag, directive in (("style", "style-src"), ("script", "script-src")):
            bodies = re.findall(r"<%s>(.*?)</%s>" % (tag, tag), page, re.S)
            self.assertEqual(len(bodies), 1)
            digest = base64.b64encode(hashlib.sha256(bodies[0].encode()).digest()).decode()
            self.assertIn("%s 'sha256-%s'" % (directive, digest), policy)
        self.assertIsNone(re.search(r"<[^>]*\son[a-z]+\s*=", page))
        self.assertNotIn(".on", re.findall(r"<script>(.*?)</script>", page, re.S)[0].replace(".one", ""))


def walk_replays(folder):
    """The replays a walk finds, in the documented order, written independently."""
    found = []
    def visit(path):
        for entry in os.scandir(path):
            if entry.name.lower().endswith((".w3g", ".nwg")):
                found.append(entry.path)
            elif entry.is_dir(follow_symlinks=False):
                visit(entry.path)
    visit(folder)
    return sorted(found, key=os.fsencode)


class Batch(unittest.TestCase):
    def test_real_replays_and_bad_inputs_one_line_each_in_order(self):
        replays = os.environ.get("VESMARK_REPLAYS", "")
        if not os.path.isdir(replays):
            self.skipTest("no real replays (VESMARK_REPLAYS)")
        prefix = as_nobody(replays)
        bad = sorted(path for path in BAD_ERRORS if can_lock(prefix) or path != "bad/locked.w3g")
        missing = "bad/missing.w3g"
        args = [replays, *bad, missing, "basic.w3g", "bad"]
        expected_files = walk_replays(replays) + bad + [missing, "basic.w3g"] + walk_replays("bad")
        self.assertGreater(len(expected_files), 100)
        errors = dict(BAD_ERRORS, **{missing: "cannot open: No such file or directory"})
        if not can_lock(prefix):
            del errors["bad/locked.w3g"]  # root reads it: the folder's walk shows it

        outputs = set()
        for jobs in ([], ["--jobs", "1"], ["--jobs", "3"]):
            with self.subTest(jobs=jobs):
                code, out, err = run("--jsonl", "--summary", *jobs, *args, prefix=prefix)
                self.assertEqual((code, err), (1, ""))
                outputs.add(out)
        self.assertEqual(len(outputs), 1, "the same lines whatever the number of jobs")

        lines = out.split(b"\n")
        self.assertEqual(lines.pop(), b"")
        self.assertEqual([json.loads(line)["file"] for line in lines], expected_files)
        # Each replay's line is --json's document of it, byte for byte.
        shown = [path for path in expected_files if path not in errors]
        code, documents, err = run("--json", "--summary", *shown)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual([line for line, path in zip(lines, expected_files) if path in errors] ,
                         [json.dumps({"file": path, "error": errors[path]}, separators=(",", ":")).encode()
                          for path in expected_files if path in errors])
        self.assertEqual(b"".join(line + b"\n" for line, path in zip(lines, expected_files) if path not in errors),
                         documents)

    def test_whole_documents_and_the_summary(self):
        files = ["basic.w3g", "random.w3g", "long.w3g", ODD_FILE]
        code, jsonl, err = run("--jsonl", *files)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(jsonl, run("--json", *files)[1])
        self.assertIn(b'"actions":[', jsonl)
        code, summary, err = run("--jsonl", "--summary", *files)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(summary, run("--json", "--summary", *files)[1])
        self.assertNotIn(b'"actions":[', summary)
        # -o takes the lines as standard output would.
        self.assertEqual(run("--jsonl", "--summary", "-o", "batch.jsonl", *files), (0, b"", ""))
        with open(os.path.join(FOLDER, "batch.jsonl"), "rb") as f:
            self.assertEqual(f.read(), summary)

    def test_action_rows_are_cut_to_the_terminal_width(self):
        # Only the action rows, and only at a terminal: a pipe gets them whole.
        # A wide character that would pass the edge goes whole.
        cases = [("basic.w3g", 40, "00:00:01  Moon     Leave Game     0001 0"),
                 (UNICODE_FILES[0], 15, "00:00:00  \u5c0f\u732b"),
                 ("basic.w3g", 200, BASIC_ACTIONS.rstrip("\n").split("\n")[-1])]
        for file, width, row in cases:
            with self.subTest(file=file, width=width):
                result, shown = at_terminal([file], "stdout", width)
                self.assertEqual(result.returncode, 0)
                lines = shown.decode("utf-8").replace("\r\n", "\n").split("\n")
                whole = run(file)[1].decode("utf-8").split("\n")
                rows = whole.index(next(line for line in whole if line.startswith("Time  "))) + 1
                self.assertEqual(lines[:rows], whole[:rows])
                self.assertIn(row, lines[rows:])
                for line in lines[rows:]:
                    self.assertLessEqual(columns(line), width, line)

    def test_progress_only_at_a_terminal(self):
        # Every view of several files shows it; a message takes it away first.
        cases = [(["--jsonl", "--summary"], 3, ""),
                 (["--tsv", "--summary"], BASIC_TSV_HEAD.count("\n") + 1, "bad/zero.w3g: empty file\n")]
        for view, lines, message in cases:
            with self.subTest(view=view):
                result, shown = at_terminal([*view, "basic.w3g", "bad/zero.w3g"], "stderr")
                self.assertEqual(result.returncode, 1)
                self.assertEqual(len(result.stdout.split(b"\n")), lines)
                text = shown.decode().replace("\r\n", "\n")  # the terminal's line ends
                self.assertRegex(text, r"\r2/2 files, [0-9.]+ files/s, 0:00 left")
                self.assertIn(message, text)
                # Taken away at the end: the terminal shows only the output.
                self.assertTrue(shown.endswith(b"\r"), shown)

    def test_a_closed_pipe_ends_the_batch_quietly(self):
        process = subprocess.Popen([CLI, "--jsonl", *["long.w3g"] * 50], cwd=FOLDER,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(process.stdout.read(9), b'{"file":"')
        process.stdout.close()
        with process.stderr:
            err = process.stderr.read()
        self.assertEqual((process.wait(timeout=60), err), (0, b""))


def main():
    global CLI, FOLDER
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    CLI = os.path.abspath(sys.argv[1])
    FOLDER = os.path.abspath(sys.argv[3])
    shutil.rmtree(FOLDER, ignore_errors=True)
    os.makedirs(FOLDER)
    subprocess.run([sys.argv[2], FOLDER], check=True)
    make_bad_inputs()
    os.chdir(FOLDER)  # the relative paths of the cases are the work folder's
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
