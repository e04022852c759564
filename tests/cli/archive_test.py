#!/usr/bin/env python3
"""vesmark-cli --index and --query against --json: the archive's rows, its
incremental runs, a kill at random points, and docs/archive.md's queries.

Usage: archive_test.py VESMARK_CLI MAKE_CLI_FIXTURES WORK_FOLDER
VESMARK_KILL_POINTS (default 3) sets how many kills the kill test makes;
VESMARK_KILL_POINTS=20 gives the full run.
"""
import json
import os
import random
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import time
import unittest

CLI = None
FIXTURES = None
FOLDER = None
DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "archive.md")


def run(*args):
    result = subprocess.run([CLI, *args], cwd=FOLDER, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    return result.returncode, result.stdout.decode(), result.stderr.decode()


def index(db, *paths):
    code, out, err = run("--index", db, *paths)
    counts = re.search(r": (\d+) read, (\d+) checked unchanged, (\d+) held, (\d+) vanished\n$", err)
    assert counts, err
    return code, tuple(map(int, counts.groups()))


def rows(db, sql, *params):
    with sqlite3.connect(db) as connection:
        found = connection.execute(sql, params).fetchall()
    # A path that is no UTF-8 is held as a blob of its bytes.
    return [tuple(os.fsdecode(v) if isinstance(v, bytes) else v for v in row) for row in found]


def documents(paths):
    """--json's documents of the files that are replays, by absolute path."""
    code, out, _ = run("--jsonl", "--summary", *paths)
    found = {}
    for line in out.splitlines():
        document = json.loads(line)
        name = document["file"]
        if "fileBytes" in document:
            name = os.fsdecode(bytes.fromhex(document["fileBytes"]))
        found[os.path.abspath(os.path.join(FOLDER, name))] = document
    return found


def played(race):
    match = re.fullmatch(r"Random \((.*)\)", race)
    return match.group(1) if match else race


def longest(docs):
    """One document per game: the longest perspective's, ties by the path's bytes."""
    games = {}
    for path in sorted(docs, key=os.fsencode):
        doc = docs[path]
        if "error" in doc:
            continue
        held = games.get(doc["gameId"])
        if held is None or doc["durationMs"] > held[1]["durationMs"]:
            games[doc["gameId"]] = (path, doc)
    return games


def expected_queries(docs):
    """What each of docs/archive.md's queries gives, by a loop over --json."""
    games = longest(docs)
    mtime = {path: os.stat(path).st_mtime_ns for path, _ in games.values()}
    win = {}
    for _, doc in games.values():
        if doc["teamShape"] != "1v1":
            continue
        for p in doc["players"]:
            if p["result"] in ("win", "loss"):
                key = (doc["map"], doc["matchup"], played(p["race"]))
                games_, wins = win.get(key, (0, 0))
                win[key] = (games_ + 1, wins + (p["result"] == "win"))
    names = lambda doc: {p["name"] for p in doc["players"]}
    return {
        "win-rate": sorted(k + (n, w, round(100.0 * w / n, 1)) for k, (n, w) in win.items()),
        "player-games": sorted((mtime[path], gid, d["map"], d["matchup"], d["durationMs"], p["apm"])
                               for gid, (path, d) in games.items() for p in d["players"] if p["name"] == "Grubby"),
        "two-players": sorted((gid, d["map"], d["matchup"], d["durationMs"])
                              for gid, (_, d) in games.items() if {"Grubby", "Moon"} <= names(d)),
        "longest-games": sorted(((gid, d["map"], d["matchup"], d["durationMs"]) for gid, (_, d) in games.items()),
                                key=lambda r: (-r[3], r[0]))[:10],
        "winners-build-orders": sorted((gid, p["name"], seq, step["timeMs"], step["verb"], step["objectName"])
                                       for gid, (_, d) in games.items() if d["matchup"] == "OR v NE"
                                       for p in d["players"] if p["result"] == "win"
                                       for seq, step in enumerate(p["buildOrder"]) if seq < 10),
    }


def doc_queries():
    with open(DOCS, encoding="utf-8") as f:
        text = f.read()
    return dict(re.findall(r"^### (\S+)\n.*?```sql\n(.*?)```", text, re.S | re.M))


def make_bad_inputs():
    bad = os.path.join(FOLDER, "bad")
    os.makedirs(os.path.join(bad, "x.w3g"))
    with open(os.path.join(FOLDER, "basic.w3g"), "rb") as f:
        whole = f.read()
    for name, data in (("cut.w3g", whole[:-10]), ("short.w3g", whole[:40]), ("zero.w3g", b"")):
        with open(os.path.join(bad, name), "wb") as f:
            f.write(data)
    os.mkfifo(os.path.join(bad, "fifo.w3g"))


def tables(db):
    """Every table's rows but the files' times, for comparing two archives."""
    with sqlite3.connect(db) as connection:
        names = [n for (n,) in connection.execute("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")]
        return {n: connection.execute(f'SELECT * FROM "{n}" ORDER BY 1, 2, 3').fetchall() for n in names}


class Rows(unittest.TestCase):
    """Over the real replays, the fixtures and the bad inputs: the rows are --json's."""

    @classmethod
    def setUpClass(cls):
        replays = os.environ.get("VESMARK_REPLAYS", "")
        cls.inputs = [replays] if os.path.isdir(replays) else []
        cls.inputs += ["bad"] + sorted(n for n in os.listdir(FOLDER) if n.endswith(".w3g"))
        cls.db = os.path.join(FOLDER, "rows.db")
        cls.code = index(cls.db, *cls.inputs)
        cls.docs = documents(cls.inputs)

    def test_players_and_errors_as_json_tells_them(self):
        self.assertEqual(self.code[0], 1)  # the bad inputs
        files = {path: (fid, error, gid) for fid, path, error, gid in
                 rows(self.db, "SELECT file_id, path, error, game_id FROM files")}
        self.assertEqual(rows(self.db, "SELECT typeof(path), count(*) FROM files WHERE typeof(path) <> 'text'"),
                         [("blob", 1)])
        self.assertEqual(set(files), set(self.docs))
        columns = ("id", "name", "team", "colour", "startSpot", "race", "raceFlags", "result", "leftMs",
                   "leaveReason", "actions", "apm", "counted", "apmPresent")
        for path, doc in self.docs.items():
            fid, error, gid = files[path]
            if "error" in doc:
                self.assertEqual((error, gid), (doc["error"], None), path)
                continue
            self.assertEqual((error, gid), (None, doc["gameId"]))
            held = rows(self.db, "SELECT player_id, name, team, colour, start_spot, race, race_flags, result, left_ms,"
                                 " leave_reason, actions, apm, counted, apm_present, played_race FROM players"
                                 " WHERE file_id = ? ORDER BY slot", fid)
            self.assertEqual(held, [tuple(p[c] for c in columns) + (played(p["race"]),) for p in doc["players"]], path)
            minutes = rows(self.db, "SELECT player_id, minute, actions FROM apm_minutes WHERE file_id = ?"
                                    " ORDER BY player_id, minute", fid)
            self.assertEqual(minutes, sorted((p["id"], m, n) for p in doc["players"]
                                             for m, n in enumerate(p["apmTimeline"])))
        errors = {os.path.relpath(p, FOLDER): e for p, (_, e, _) in files.items() if p.startswith(FOLDER) and e}
        self.assertEqual(errors, {"bad/cut.w3g": "This replay is corrupted", "bad/short.w3g": "cut short",
                                  "bad/zero.w3g": "empty file", "bad/fifo.w3g": "not a regular file",
                                  "bad/x.w3g": "not a regular file", "corrupted.w3g": "This replay is corrupted"})

    def test_one_games_row_per_game_from_its_longest_perspective(self):
        games = longest(self.docs)
        held = rows(self.db, "SELECT g.game_id, f.path, perspectives, g.map, g.matchup, g.duration_ms, g.winner_team,"
                             " g.winner_rule FROM games AS g JOIN files AS f USING (file_id)")
        counts = {}
        for doc in self.docs.values():
            if "error" not in doc:
                counts[doc["gameId"]] = counts.get(doc["gameId"], 0) + 1
        winner = lambda d: (d["winner"] or {}).get("team"), lambda d: (d["winner"] or {}).get("rule")
        self.assertEqual(sorted(held), sorted((gid, path, counts[gid], d["map"], d["matchup"], d["durationMs"],
                                               winner[0](d), winner[1](d)) for gid, (path, d) in games.items()))

    def test_the_documented_queries_give_what_a_loop_over_json_gives(self):
        queries = doc_queries()
        expected = expected_queries(self.docs)
        self.assertEqual(set(queries), set(expected))
        for name, sql in queries.items():
            with self.subTest(query=name):
                got = [tuple(r) for r in rows(self.db, sql)]
                self.assertTrue(got, "an example that shows nothing")
                self.assertEqual(got, [tuple(r) for r in expected[name]])
                code, out, err = run("--query", self.db, sql)
                self.assertEqual((code, err), (0, ""))
                self.assertEqual(len(out.splitlines()), 1 + len(got))

    def test_query_is_read_only_and_prints_a_table(self):
        code, out, err = run("--query", self.db, "SELECT 'a' AS name, 12 AS n, NULL AS z UNION ALL SELECT 'long name', 3, 1")
        self.assertEqual((code, out, err), (0, "name        n  z\na          12\nlong name   3  1\n", ""))
        before = rows(self.db, "SELECT count(*) FROM games")
        for sql in ("DELETE FROM games", "DROP TABLE games", "SELECT nonsense FROM games"):
            code, out, err = run("--query", self.db, sql)
            self.assertEqual((code, out), (1, ""), sql)
            self.assertTrue(err.startswith("vesmark-cli: "), err)
        self.assertEqual(rows(self.db, "SELECT count(*) FROM games"), before)
        code, _, err = run("--query", "missing.db", "SELECT 1")
        self.assertEqual(code, 1)
        self.assertFalse(os.path.exists(os.path.join(FOLDER, "missing.db")))


class Incremental(unittest.TestCase):
    def setUp(self):
        self.dir = os.path.join(FOLDER, "inc")
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        subprocess.run([FIXTURES, "--archive", "5", self.dir], check=True)
        self.db = os.path.join(FOLDER, "inc.db")
        for suffix in ("", "-wal", "-shm"):
            if os.path.exists(self.db + suffix):
                os.remove(self.db + suffix)

    def test_each_run_reads_only_what_changed(self):
        self.assertEqual(index(self.db, self.dir), (0, (5, 0, 0, 0)))
        self.assertEqual(index(self.db, self.dir), (0, (0, 0, 5, 0)))
        one = os.path.join(self.dir, "g00001.w3g")
        os.utime(one, ns=(1, 1))
        self.assertEqual(index(self.db, self.dir), (0, (0, 1, 4, 0)))
        self.assertEqual(rows(self.db, "SELECT mtime_ns FROM files WHERE path = ?", one), [(1,)])
        # Changed bytes: the file's rows replaced, its old game gone.
        old_game = rows(self.db, "SELECT game_id FROM files WHERE path = ?", one)[0][0]
        os.makedirs(os.path.join(FOLDER, "more"), exist_ok=True)
        subprocess.run([FIXTURES, "--archive", "7", os.path.join(FOLDER, "more")], check=True)
        shutil.copy(os.path.join(FOLDER, "more", "g00006.w3g"), one)
        self.assertEqual(index(self.db, self.dir), (0, (1, 0, 4, 0)))
        self.assertEqual(rows(self.db, "SELECT count(*) FROM games WHERE game_id = ?", old_game), [(0,)])
        self.assertEqual(rows(self.db, "SELECT count(*), count(DISTINCT game_id) FROM files"), [(5, 5)])
        # A copy: a files row, no games row; the game has two perspectives.
        shutil.copy(one, os.path.join(self.dir, "copy.w3g"))
        self.assertEqual(index(self.db, self.dir), (0, (1, 0, 5, 0)))
        self.assertEqual(rows(self.db, "SELECT count(*) FROM files"), [(6,)])
        self.assertEqual(rows(self.db, "SELECT count(*) FROM games"), [(5,)])
        self.assertEqual(rows(self.db, "SELECT max(perspectives) FROM games"), [(2,)])
        # Gone from disk: marked, its rows kept.
        os.remove(os.path.join(self.dir, "g00000.w3g"))
        self.assertEqual(index(self.db, self.dir), (0, (0, 0, 5, 1)))
        self.assertEqual(rows(self.db, "SELECT vanished, count(*) FROM files GROUP BY vanished"), [(0, 5), (1, 1)])

    def test_a_new_archive_appears_whole(self):
        # What a run killed while making the archive left beside it (a half
        # file and its hot journal) is no archive and goes; the name holds a
        # whole one or none.
        for suffix, data in ((".new", b"SQLite format 3\0" + bytes(84)), (".new-journal", bytes(512))):
            with open(self.db + suffix, "wb") as file:
                file.write(data)
        self.assertEqual(index(self.db, self.dir), (0, (5, 0, 0, 0)))
        self.assertEqual(sorted(n for n in os.listdir(FOLDER) if n.startswith("inc.db")), ["inc.db"])
        self.assertEqual(rows(self.db, "PRAGMA journal_mode"), [("wal",)])
        self.assertEqual(rows(self.db, "PRAGMA user_version"), [(2,)])

    def test_another_schema_is_rebuilt_and_another_database_left_alone(self):
        index(self.db, self.dir)
        expected = tables(self.db)
        with sqlite3.connect(self.db) as connection:
            connection.execute("PRAGMA user_version = 0")
            connection.execute("CREATE TABLE stale (x)")
        code, out, err = run("--index", self.db, self.dir)
        self.assertEqual(code, 0)
        self.assertIn("schema 0 rebuilt as 2", err)
        self.assertIn(": 5 read,", err)
        self.assertEqual(tables(self.db), expected)

        other = os.path.join(FOLDER, "other.db")
        with sqlite3.connect(other) as connection:
            connection.execute("CREATE TABLE IF NOT EXISTS mine (x)")
        code, out, err = run("--index", other, self.dir)
        self.assertEqual((code, err), (1, f"vesmark-cli: {other}: not a vesmark archive (left as it is)\n"))
        self.assertEqual(rows(other, "SELECT name FROM sqlite_master"), [("mine",)])


def distinct_games():
    """The folder of 2,000 distinct games, made once."""
    games = os.path.join(FOLDER, "games")
    if not os.path.isdir(games):
        os.makedirs(games)
        subprocess.run([FIXTURES, "--archive", "2000", games], check=True)
    return games


class Transactions(unittest.TestCase):
    """A game whose perspectives are written in different transactions."""

    def test_a_game_over_two_transactions_is_one_row(self):
        games = distinct_games()
        late = os.path.join(FOLDER, "late")
        os.makedirs(late, exist_ok=True)
        first = os.path.join(games, "g00000.w3g")
        copy = os.path.join(late, "zz.w3g")
        shutil.copy(first, copy)
        db = os.path.join(FOLDER, "transactions.db")
        self.assertEqual(index(db, games, late), (0, (2001, 0, 0, 0)))
        held = "SELECT perspectives, f.path FROM games AS g JOIN files AS f USING (file_id) WHERE g.game_id = ?"
        game = rows(db, "SELECT game_id FROM files WHERE path = ?", first)[0][0]
        self.assertEqual(rows(db, "SELECT count(*) FROM games"), [(2000,)])
        self.assertEqual(rows(db, held, game), [(2, first)])  # equal lengths: the first path
        # The copy read again alone, in a transaction of its own: the game as it was.
        os.utime(copy, ns=(1, 1))
        self.assertEqual(index(db, games, late), (0, (0, 1, 2000, 0)))
        self.assertEqual(rows(db, held, game), [(2, first)])
        # The first perspective gone from the game: the copy is its longest.
        shutil.copy(os.path.join(games, "g00001.w3g"), copy)
        self.assertEqual(index(db, games, late), (0, (1, 0, 2000, 0)))
        self.assertEqual(rows(db, held, game), [(1, first)])
        self.assertEqual(rows(db, "SELECT count(*) FROM games"), [(2000,)])


class Kill(unittest.TestCase):
    """SIGKILL at random points of an index of distinct games: each time a whole
    database, and the next run completes it to the uninterrupted run's tables."""

    def test_killed_at_random_points(self):
        games = distinct_games()
        whole = os.path.join(FOLDER, "whole.db")
        start = time.monotonic()
        self.assertEqual(index(whole, games)[0], 0)
        took = time.monotonic() - start
        expected = tables(whole)
        self.assertEqual(len(expected["games"]), 2000)
        seed = int(os.environ.get("VESMARK_KILL_SEED", time.time_ns() % 1000000))
        chance = random.Random(seed)
        points = int(os.environ.get("VESMARK_KILL_POINTS", "3"))
        for point in range(points):
            db = os.path.join(FOLDER, f"killed{point}.db")
            after = chance.uniform(0, took)
            with self.subTest(point=point, seed=seed, after=after):
                process = subprocess.Popen([CLI, "--index", db, games], cwd=FOLDER,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(after)
                process.send_signal(signal.SIGKILL)
                process.wait()
                if os.path.exists(db):
                    with sqlite3.connect(db) as connection:
                        self.assertEqual(connection.execute("PRAGMA integrity_check").fetchall(), [("ok",)])
                        # Whole files only: every file read has its players and its game.
                        self.assertEqual(connection.execute(
                            "SELECT count(*) FROM files AS f WHERE NOT EXISTS (SELECT 1 FROM players AS p"
                            " WHERE p.file_id = f.file_id) OR NOT EXISTS (SELECT 1 FROM games AS g"
                            " WHERE g.game_id = f.game_id)").fetchall(), [(0,)])
                self.assertEqual(index(db, games)[0], 0)
                self.assertEqual(tables(db), expected)


def main():
    global CLI, FIXTURES, FOLDER
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    CLI = os.path.abspath(sys.argv[1])
    FIXTURES = os.path.abspath(sys.argv[2])
    FOLDER = os.path.abspath(sys.argv[3])
    shutil.rmtree(FOLDER, ignore_errors=True)
    os.makedirs(FOLDER)
    subprocess.run([FIXTURES, FOLDER], check=True)
    make_bad_inputs()
    os.chdir(FOLDER)
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
