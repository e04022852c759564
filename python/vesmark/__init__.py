"""Warcraft III replays (.w3g), read by Vesmark's core.

    import vesmark
    r = vesmark.load("game.w3g")        # or vesmark.loads(data)
    r.map, r.duration, r.game_type_name
    for p in r.players:
        print(p.name, p.race, p.apm)
    for a in r.actions:                 # read one by one, as they are asked for
        print(a.time, a.player, a.action, a.parameters)
    r.to_dict()                         # what `vesmark-cli --json` writes
    r.to_json()                         # ... as its very text
    vesmark.archive("games.db")         # an archive of vesmark-cli --index as pandas DataFrames
    vesmark.frames(["replays/"])        # ... the same tables, read straight from the replays

The objects carry the members of the document that `vesmark-cli --json` writes,
with the same values, as attributes in snake_case (``durationMs`` becomes
``duration_ms``); ``obj["durationMs"]`` reads a member by its JSON name and
``obj.to_dict()`` gives the object as the document has it. Texts are read by
the rule of --json (UTF-8, else Windows-1252 byte by byte); a text whose bytes
are not valid UTF-8 has them beside it (``name_bytes``, as bytes). A load that fails
raises ReplayError with the message that vesmark-cli shows.

Loads release the GIL: replays load in parallel on threads.
"""

import collections.abc
import os
import re

from . import _core

__all__ = [
    "load", "loads", "Replay", "Player", "Format", "Action", "Part", "ChatMessage", "Winner",
    "Settings", "Mmd", "MmdEvent", "Breakdown", "Step", "Hero", "Record", "ReplayError", "archive", "frames",
]
__version__ = _core.version

class ReplayError(Exception):
    """A replay that could not be loaded.

    str(error) is what vesmark-cli shows for it ("game.w3g: This replay is
    corrupted"); ``path`` is the file as given (None for loads()), and
    ``diagnostics`` what the core reported on the way (may be empty).
    """

    def __init__(self, message, path=None, diagnostics=""):
        super().__init__(message)
        self.path = path
        self.diagnostics = diagnostics


_SNAKE = {}


def _snake(key):
    name = _SNAKE.get(key)
    if name is None:
        name = re.sub(r"(?<=[a-z0-9])([A-Z])", r"_\1", key).lower()
        _SNAKE[key] = name
    return name


def _camel(name):
    return re.sub(r"_([a-z0-9])", lambda m: m.group(1).upper(), name)


# Members whose objects are maps keyed by data, not records: they stay
# dictionaries, those keyed by player ids with the ids as numbers.
_MAPS = frozenset(["variables"])
_MAPS_BY_PLAYER = frozenset(["values", "flags"])


def _copy(value):
    if isinstance(value, dict):
        return {key: _copy(item) for key, item in value.items()}
    if isinstance(value, list):
        return [_copy(item) for item in value]
    return value


class Record:
    """An object of the --json document, its members as attributes."""

    # Attributes of members that a document may leave out, and their values then.
    _optional = {}

    def __init__(self, members):
        self._members = members

    # Members become attributes when first asked for, so that a record costs
    # nothing until it is read.
    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)
        key = _camel(name)
        members = self.__dict__.get("_members", {})
        if key in members:
            value = _wrap(key, members[key])
        elif name in self._optional:
            value = self._optional[name]
            value = value() if callable(value) else value
        else:
            raise AttributeError("%s has no member %r" % (type(self).__name__, name))
        setattr(self, name, value)
        return value

    def __dir__(self):
        names = set(super().__dir__()) | set(self._optional)
        names.update(_snake(key) for key in self._members)
        return sorted(name for name in names if not name.startswith("_"))

    def __getitem__(self, key):
        return self._members[key]

    def __contains__(self, key):
        return key in self._members

    def __eq__(self, other):
        if not isinstance(other, Record):
            return NotImplemented
        return type(self) is type(other) and self._members == other._members

    __hash__ = None

    def to_dict(self):
        """The object as --json writes it (a copy)."""
        return _copy(self._members)

    def __repr__(self):
        fields = ", ".join(
            "%s=%r" % (_snake(key), value)
            for key, value in self._members.items()
            if not isinstance(value, (list, dict))
        )
        return "%s(%s)" % (type(self).__name__, fields)


class Player(Record):
    """A player of the game's table: id, name, race, race_flags, played_race (a
    Random pick's played race, or None), team, colour, start_spot (his slot, from
    0; None without one), actions (his count of actions) and apm; and what the game's story tells of him: left_ms,
    leave_reason, leave (Leave), result ("win", "loss", "draw", "left", "unknown";
    None for an observer), counted,
    apm_present, apm_timeline, breakdown, build_order, heroes, items."""

    _optional = {"played_race": None}


class Format(Record):
    """The version facts of a file read in its own version's layout: reading,
    header_version, product, patch, build, block_header_size, renumbered,
    custom_map."""


class Part(Record):
    """One action of a command block: action_id, action and, as they apply,
    order_id, order, object, object_name, x, y, target, text, raw."""


class Action(Record):
    """One entry of the action list: time, time_ms, player_id, player,
    block_type, action_id, action, parameters, and parts (the actions of a
    command block in a file read in its own version's layout; else empty)."""

    _optional = {"parts": list}


class ChatMessage(Record):
    """A chat message: time_ms, player_id, player, channel ("all", "allies",
    "observers", "private"), to (the slot of a private message), text."""

    _optional = {"to": None}


class Winner(Record):
    """The winning team and the rule that told it ("leave results", "w3mmd", ...);
    team None with the rule "conflicting" where the rules gave wins to two teams."""


class Leave(Record):
    """How a player's game ended for him: how ("left", "disconnected", "saver",
    "stayed") and time_ms (None when he stayed)."""


class Settings(Record):
    """The game's settings: speed, visibility, observers, teams_together,
    lock_teams, shared_control, random_races, random_hero, host, saver."""


class Mmd(Record):
    """The map's W3MMD statistics: variables (name: type), values (player id:
    {name: value}), events (MmdEvent), flags (player id: flag)."""


class MmdEvent(Record):
    """A W3MMD event: time_ms, name, args."""


class Breakdown(Record):
    """A player's counted actions by kind: right_click, select, hotkey_assign,
    hotkey_select, ability, build, train, research, item, other."""


class Step(Record):
    """A train, build, research, item or hero skill: time_ms, object,
    object_name, and verb or level as they apply."""


class Hero(Record):
    """A hero: object, object_name, time_ms (summoned, or his first skill),
    skills (Step), retrainings (Retraining), skill_points."""


class Retraining(Record):
    """A Tome of Retraining used on a hero: time_ms."""


_KINDS = {
    "players": Player, "format": Format, "parts": Part, "chat": ChatMessage,
    "lobbyChat": ChatMessage, "winner": Winner, "settings": Settings, "mmd": Mmd,
    "events": MmdEvent, "breakdown": Breakdown, "buildOrder": Step, "items": Step,
    "skills": Step, "heroes": Hero, "retrainings": Retraining, "leave": Leave,
}


def _wrap(key, value, kind=None):
    # Beside a text whose bytes are not valid UTF-8, the document has them in
    # hexadecimal; the attribute has them as bytes.
    if key.endswith("Bytes") and isinstance(value, str):
        return bytes.fromhex(value)
    if isinstance(value, dict):
        if key in _MAPS:
            return _copy(value)
        if key in _MAPS_BY_PLAYER:
            return {int(k) if k.isdigit() else k: _copy(v) for k, v in value.items()}
        return (kind or _KINDS.get(key, Record))(value)
    if isinstance(value, list):
        kind = _KINDS.get(key, Record)
        return [_wrap(key, item, kind) for item in value]
    return value


class Actions(collections.abc.Sequence):
    """The entries of a replay, in order; each one is read when it is asked for."""

    def __init__(self, loaded):
        self._loaded = loaded
        self._count = loaded.count()

    def __len__(self):
        return self._count

    def __getitem__(self, index):
        if isinstance(index, slice):
            return [self[i] for i in range(*index.indices(self._count))]
        index = int(index)
        if index < 0:
            index += self._count
        if not 0 <= index < self._count:
            raise IndexError("action index out of range")
        return Action(self._loaded.entry(index))

    def __iter__(self):
        entry = self._loaded.entry
        for index in range(self._count):
            yield Action(entry(index))

    def __repr__(self):
        return "<vesmark actions: %d>" % self._count


class Replay(Record):
    """A loaded replay: file, title, map, map_path, game_type, game_type_name,
    version, duration_ms, duration, format (None in the classic reading), players,
    actions (a lazy sequence of Action), diagnostics (what the core reported);
    which game it was: team_shape ("2v2", "FFA", "1 team"; None when no one
    plays), vs_computer, matchup ("HU+OR v NE+UD"), platform, random_seed,
    map_sha1 and map_checksum (None where the file does not tell them), game_id
    (the same in every player's replay of the game); and the game's story:
    chat, lobby_chat, winner (None when not told, see Winner), settings, mmd."""

    _optional = {"format": None, "damage": None}

    def __init__(self, loaded):
        super().__init__(loaded.document(False))
        self._loaded = loaded
        self.actions = Actions(loaded)
        self.diagnostics = loaded.diagnostics

    def to_dict(self, actions=True):
        """What `vesmark-cli --json` writes for this file (`--json --summary`
        with actions=False), as Python objects."""
        return self._loaded.document(actions)

    def to_json(self, actions=True):
        """The line that `vesmark-cli --json` writes for this file, without its
        line end."""
        return self._loaded.json(actions)[:-1]

    def __eq__(self, other):
        if not isinstance(other, Replay):
            return NotImplemented
        return self.to_dict() == other.to_dict()

    __hash__ = None


def load(path, lenient=False):
    """Loads the replay file at path (str, bytes or os.PathLike). Raises
    ReplayError when it cannot be loaded: not a replay file, damaged (a
    checksum, a block), cut short... With lenient=True a damaged file gives
    what it holds, its damage in ``damage``, and a file without the replay
    signature is read the classic way. A path with a NUL byte raises
    ValueError."""
    raw = os.fsencode(path)
    if b"\0" in raw:
        raise ValueError("path holds a NUL byte")
    loaded = _core.load(raw, bool(lenient))
    if not loaded.ok:
        shown = os.fsdecode(raw)
        raise ReplayError("%s: %s" % (_core.shown(raw), loaded.failure), shown, loaded.diagnostics)
    return Replay(loaded)


def loads(data, name=None, lenient=False):
    """Loads a replay from its bytes (bytes, bytearray, memoryview: any
    contiguous buffer). The document's file member (and the title) take name,
    empty by default. Raises ReplayError when it cannot be loaded (lenient as
    for load), TypeError for anything but a buffer, ValueError for a buffer
    that is not contiguous or a name with a NUL byte."""
    shown = os.fsencode(name) if name is not None else b""
    if b"\0" in shown:
        raise ValueError("name holds a NUL byte")
    loaded = _core.loads(data, shown, bool(lenient))
    if not loaded.ok:
        message = loaded.failure if name is None else "%s: %s" % (_core.shown(shown), loaded.failure)
        raise ReplayError(message, None, loaded.diagnostics)
    return Replay(loaded)


# The DataFrames (vesmark.tables): pandas is imported when one is asked for.
from .tables import archive, frames  # noqa: E402
