"""Replays as pandas DataFrames: an archive that `vesmark-cli --index` wrote,
or replays read straight into the same tables (docs/archive.md).

    frames = vesmark.archive("games.db")     # {"files": DataFrame, "games": ..., ...}
    frames = vesmark.frames(["replays/"])    # the same tables, no database

pandas is imported only here, when one of them is called.
"""

import hashlib
import json
import os
import re
import sqlite3
import urllib.parse

# The archive's schema version (PRAGMA user_version) whose tables frames() makes.
SCHEMA_VERSION = 2

# Each table's columns, as the archive has them.
COLUMNS = {
    "files": [
        "file_id", "path", "size", "mtime_ns", "sha256", "program_version", "schema_version", "error",
        "vanished", "game_id", "version", "map", "map_path", "map_sha1", "map_checksum", "game_type",
        "team_shape", "matchup", "platform", "duration_ms", "winner_team", "winner_rule",
    ],
    "games": [
        "game_id", "file_id", "perspectives", "version", "map", "map_path", "map_sha1", "map_checksum",
        "game_type", "team_shape", "matchup", "platform", "duration_ms", "winner_team", "winner_rule",
    ],
    "players": [
        "file_id", "slot", "player_id", "name", "team", "colour", "start_spot", "race", "played_race",
        "race_flags", "result", "left_ms", "leave_reason", "actions", "apm", "counted", "apm_present",
    ],
    "chat": ["file_id", "seq", "lobby", "time_ms", "player_id", "player", "channel", "text"],
    "build_orders": ["file_id", "player_id", "seq", "time_ms", "verb", "object", "object_name"],
    "heroes": ["file_id", "player_id", "seq", "time_ms", "object", "object_name"],
    "skills": ["file_id", "player_id", "hero_seq", "seq", "time_ms", "object", "object_name", "level"],
    "apm_minutes": ["file_id", "player_id", "minute", "actions"],
    "actions": ["file_id", "seq", "time_ms", "player_id", "block_type", "action_id", "action", "parameters"],
    "action_parts": [
        "file_id", "action_seq", "seq", "action_id", "action", "text", "object", "object_name", "order_id",
        "x", "y", "part",
    ],
}
# Each table's order, as the archive's keys give it.
ORDER = {
    "files": ["file_id"], "games": ["game_id"], "players": ["file_id", "slot"],
    "chat": ["file_id", "lobby", "seq"], "build_orders": ["file_id", "player_id", "seq"],
    "heroes": ["file_id", "player_id", "seq"], "skills": ["file_id", "player_id", "hero_seq", "seq"],
    "apm_minutes": ["file_id", "player_id", "minute"], "actions": ["file_id", "seq"],
    "action_parts": ["file_id", "action_seq", "seq"],
}

_REPLAY_NAME = re.compile(r".*\.(w3g|nwg)\Z", re.IGNORECASE | re.DOTALL)


def _pandas():
    try:
        import pandas
    except ImportError as error:
        raise ImportError(
            "vesmark's DataFrames need pandas, which is not installed "
            "(Debian: apt install python3-pandas; else: pip install pandas)") from error
    return pandas


def _frame(pandas, table, rows):
    return pandas.DataFrame.from_records(rows, columns=COLUMNS.get(table) or None)


def archive(path):
    """The tables of the archive at path as a dict of pandas DataFrames, by
    table name ("files", "games", "players", ...), in the order of their keys.
    The database is opened read-only: it is never created nor changed. A path
    held as bytes (a name that is no UTF-8) comes as str, as os.fsdecode gives
    it. Raises FileNotFoundError when there is no such file, ValueError when it
    is no archive of this schema version."""
    pandas = _pandas()
    path = os.fspath(path)
    if isinstance(path, bytes):
        path = os.fsdecode(path)
    if not os.path.isfile(path):
        raise FileNotFoundError("no archive at %s" % path)
    uri = "file:%s?mode=ro" % urllib.parse.quote(os.path.abspath(path))
    connection = sqlite3.connect(uri, uri=True)
    try:
        version = connection.execute("PRAGMA user_version").fetchone()[0]
        if version != SCHEMA_VERSION:
            raise ValueError("%s: schema version %d, not %d (vesmark-cli --index rebuilds it)"
                             % (path, version, SCHEMA_VERSION))
        names = [row[0] for row in connection.execute(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid")]
        frames = {}
        for name in names:
            sql = 'SELECT * FROM "%s"' % name.replace('"', '""')
            if name in ORDER:
                sql += " ORDER BY " + ", ".join(ORDER[name])
            cursor = connection.execute(sql)
            columns = [c[0] for c in cursor.description]
            rows = cursor.fetchall()
            if name == "files":
                at = columns.index("path")
                rows = [row[:at] + (os.fsdecode(row[at]) if isinstance(row[at], bytes) else row[at],) + row[at + 1:]
                        for row in rows]
            frames[name] = pandas.DataFrame.from_records(rows, columns=columns)
        return frames
    finally:
        connection.close()


def _walk(paths):
    """The files of paths as vesmark-cli --index takes them: a folder walked for
    .w3g and .nwg names, sorted by path; each file once, by absolute path."""
    found, seen = [], set()
    for given in paths:
        given = os.fspath(given)
        if isinstance(given, bytes):
            given = os.fsdecode(given)
        if os.path.isdir(given) and not _REPLAY_NAME.match(given):
            inside = []
            for folder, folders, files in os.walk(given):
                folders[:] = [d for d in folders if not os.path.islink(os.path.join(folder, d))]
                inside += [os.path.join(folder, f) for f in files if _REPLAY_NAME.match(f)]
            names = sorted(inside, key=os.fsencode)
        else:
            names = [given]
        for name in names:
            name = os.path.abspath(name)
            if name not in seen:
                seen.add(name)
                found.append(name)
    return found


def _value(value):
    # As the archive holds a --json value: true and false as 1 and 0, an
    # object or list as its JSON text.
    if isinstance(value, bool):
        return int(value)
    if isinstance(value, (dict, list)):
        return json.dumps(value, ensure_ascii=False, separators=(",", ":"))
    return value


def _real(value):
    return float(value) if isinstance(value, (int, float)) and not isinstance(value, bool) else value


def _played(race):
    if isinstance(race, str) and len(race) >= 9 and race[:8].lower() == "random (" and race.endswith(")"):
        return race[8:-1]
    return race


def _sha256(path):
    digest = hashlib.sha256()
    try:
        with open(path, "rb") as file:
            for chunk in iter(lambda: file.read(1 << 16), b""):
                digest.update(chunk)
    except OSError:
        return None
    return digest.hexdigest()


def _rows_of(file_id, doc, tables, with_actions):
    get = doc.get
    for slot, p in enumerate(get("players") or []):
        pid = _value(p.get("id"))
        tables["players"].append((
            file_id, slot, pid, p.get("name"), p.get("team"), p.get("colour"), p.get("startSpot"), p.get("race"),
            _played(p.get("race")), p.get("raceFlags"), p.get("result"), p.get("leftMs"), p.get("leaveReason"),
            p.get("actions"), p.get("apm"), _value(p.get("counted")), _value(p.get("apmPresent"))))
        for seq, b in enumerate(p.get("buildOrder") or []):
            tables["build_orders"].append(
                (file_id, pid, seq, b.get("timeMs"), b.get("verb"), b.get("object"), b.get("objectName")))
        for seq, h in enumerate(p.get("heroes") or []):
            tables["heroes"].append((file_id, pid, seq, h.get("timeMs"), h.get("object"), h.get("objectName")))
            for number, s in enumerate(h.get("skills") or []):
                tables["skills"].append((file_id, pid, seq, number, s.get("timeMs"), s.get("object"),
                                         s.get("objectName"), s.get("level")))
        for minute, count in enumerate(p.get("apmTimeline") or []):
            tables["apm_minutes"].append((file_id, pid, minute, count))
    for lobby, key in enumerate(("chat", "lobbyChat")):
        for seq, c in enumerate(get(key) or []):
            tables["chat"].append((file_id, seq, lobby, c.get("timeMs"), c.get("playerId"), c.get("player"),
                                   c.get("channel"), c.get("text")))
    if with_actions:
        for seq, a in enumerate(get("actions") or []):
            tables["actions"].append((file_id, seq, a.get("timeMs"), a.get("playerId"), a.get("blockType"),
                                      a.get("actionId"), a.get("action"), _value(a.get("parameters"))))
            for number, t in enumerate(a.get("parts") or []):
                tables["action_parts"].append((
                    file_id, seq, number, t.get("actionId"), t.get("action"), t.get("text"), t.get("object"),
                    t.get("objectName"), t.get("orderId"), _real(t.get("x")), _real(t.get("y")), _value(t)))


def frames(paths, with_actions=False, lenient=False):
    """Reads the replays of paths (files, and folders walked for .w3g and .nwg
    names, as vesmark-cli --index takes them) straight into the tables that
    archive() gives for an archive of the same files: the same columns and
    values, file_id numbering the files from 1 in their order, no file
    vanished. A file that is no replay has its files row with the error.
    The actions and action_parts tables are empty unless with_actions, as an
    archive's are without --with-actions."""
    pandas = _pandas()
    from . import _core, __version__

    tables = {name: [] for name in COLUMNS}
    games = {}
    for file_id, path in enumerate(_walk(paths), 1):
        try:
            about = os.stat(path)
            size, mtime = about.st_size, about.st_mtime_ns
        except OSError:
            size, mtime = 0, 0
        sha256 = _sha256(path)
        raw = os.fsencode(path)
        if b"\0" in raw:
            raise ValueError("path holds a NUL byte")
        # The document once, and the failure's own words as --jsonl's error member.
        loaded = _core.load(raw, bool(lenient))
        doc, error = (loaded.document(with_actions), None) if loaded.ok else ({}, loaded.failure)
        winner = doc.get("winner") or {}
        facts = (doc.get("gameId"), doc.get("version"), doc.get("map"), doc.get("mapPath"), doc.get("mapSha1"),
                 doc.get("mapChecksum"), doc.get("gameTypeName"), doc.get("teamShape"), doc.get("matchup"),
                 doc.get("platform"), doc.get("durationMs"), winner.get("team"), winner.get("rule"))
        tables["files"].append((file_id, path, size, mtime, sha256, __version__, SCHEMA_VERSION, error, 0) + facts)
        if error is None:
            _rows_of(file_id, doc, tables, with_actions)
            if facts[0]:
                games.setdefault(facts[0], []).append((file_id, path, facts))
    # A game's row is its longest perspective's, ties by the path's bytes.
    for game_id in sorted(games):
        files = games[game_id]
        file_id, _, facts = min(files, key=lambda f: (-(f[2][10] if f[2][10] is not None else -1), os.fsencode(f[1])))
        tables["games"].append((game_id, file_id, len(files)) + facts[1:])
    return {name: _frame(pandas, name, rows) for name, rows in tables.items()}
