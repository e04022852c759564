"""The Python package against vesmark-cli: the same documents, the same errors.

Run by ctest (tests/python/CMakeLists.txt) with Debian's /usr/bin/python3 -m pytest;
the environment names the programs and folders:
  PYTHONPATH              <build>/python, where the package is built
  VESMARK_CLI             the built vesmark-cli
  VESMARK_CLI_FIXTURES    the fixture maker of the CLI's tests (make_cli_fixtures)
  VESMARK_REPLAYS         the real replays (tests that need them skip without them)
  TEST_TMPDIR             a scratch folder
"""
import concurrent.futures
import glob
import hashlib
import json
import os
import re
import subprocess

import pytest

import vesmark

CLI = os.environ.get("VESMARK_CLI", "")
FIXTURE_MAKER = os.environ.get("VESMARK_CLI_FIXTURES", "")
REPLAYS = os.environ.get("VESMARK_REPLAYS", "")

def cli(*args):
    if not CLI:
        pytest.skip("VESMARK_CLI is not set: no vesmark-cli to compare with")
    return subprocess.run([CLI, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def cli_json(*args):
    result = cli("--json", *args)
    # One document a line; str.splitlines would also cut at U+0085 and U+2028.
    return [json.loads(line) for line in result.stdout.split(b"\n") if line]


@pytest.fixture(scope="module")
def fixtures(tmp_path_factory):
    if not FIXTURE_MAKER:
        pytest.skip("VESMARK_CLI_FIXTURES is not set: no fixture maker")
    folder = tmp_path_factory.mktemp("fixtures")
    subprocess.run([FIXTURE_MAKER, str(folder)], check=True)
    return folder


def real_replays():
    if not REPLAYS or not os.path.isdir(REPLAYS):
        pytest.skip("no folder of real replays (VESMARK_REPLAYS): %s" % (REPLAYS or "unset"))
    files = sorted(glob.glob(os.path.join(REPLAYS, "**", "*.w3g"), recursive=True))
    if not files:
        pytest.skip("no .w3g files in %s" % REPLAYS)
    return files


def snake(key):
    return re.sub(r"(?<=[a-z0-9])([A-Z])", r"_\1", key).lower()


def as_document(value):
    """An attribute's value as the document writes it."""
    if isinstance(value, vesmark.Record):
        return {key: as_document(getattr(value, snake(key))) for key in value.to_dict()}
    if isinstance(value, list):
        return [as_document(item) for item in value]
    if isinstance(value, dict):
        return {str(key): as_document(item) for key, item in value.items()}
    if isinstance(value, bytes):
        return value.hex()
    return value


def check_objects(replay, document):
    """The objects carry the document's members, the entries read one by one too."""
    members = {key: value for key, value in document.items() if key != "actions"}
    assert {key: as_document(getattr(replay, snake(key))) for key in members} == members
    assert replay.title == document["title"]
    assert replay.duration_ms == document["durationMs"]
    assert replay.map_path == document["mapPath"]
    assert [p.to_dict() for p in replay.players] == document["players"]
    assert [p.name for p in replay.players] == [p["name"] for p in document["players"]]
    assert (replay.format.to_dict() if replay.format else None) == document.get("format")
    assert len(replay.actions) == len(document["actions"])
    assert [a.to_dict() for a in replay.actions] == document["actions"]


def test_fixture_documents_equal_the_cli(fixtures):
    names = sorted(os.listdir(fixtures))
    assert "basic.w3g" in names and "random.w3g" in names
    for name in names:
        if name == "corrupted.w3g":  # the one that does not load
            continue
        path = str(fixtures / name)
        replay = vesmark.load(path)
        [document] = cli_json(path)
        assert replay.to_dict() == document, name
        [summary] = cli_json("--summary", path)
        assert replay.to_dict(actions=False) == summary, name
        check_objects(replay, document)


def test_texts_by_the_rule_with_their_bytes(fixtures):
    replay = vesmark.load(str(fixtures / "odd\tname.w3g"))
    player = next(p for p in replay.players if p.id == 3)
    # Not UTF-8: Windows-1252 byte by byte, the bytes beside.
    assert (player.name, player.name_bytes) == ("\xe9l\xe8ve\xff\u20ac", b"\xe9l\xe8ve\xff\x80")
    utf8 = next(p for p in replay.players if p.id == 5)
    assert utf8.name == "\xdcn\xefc\xf8d\xe9" and "nameBytes" not in utf8
    entry = next(a for a in replay.actions if a.player_id == 3)
    assert (entry.player, entry.player_bytes) == (player.name, player.name_bytes)
    # A text made once and given again still comes with its bytes.
    repeated = vesmark.load(str(fixtures / "repeated-bytes.w3g")).to_dict()["actions"]
    assert [(a["player"], a.get("playerBytes")) for a in repeated if a["playerId"] == 1] == [("Caf\xe9", "436166e9")] * 3


def test_basic_game_as_objects(fixtures):
    replay = vesmark.load(str(fixtures / "basic.w3g"))
    assert (replay.map, replay.duration, replay.game_type_name) == ("(2)EchoIsles", "00:01:01", "1v1 or FFA")
    assert replay["durationMs"] == 61999 and "mapPath" in replay
    assert replay.format is None
    assert [(p.id, p.name, p.race, p.actions, p.apm, p.played_race) for p in replay.players] == [
        (1, "Grubby", "Orc", 2, 1, None),
        (2, "Moon", "Night Elf", 3, 2, None),
        (3, "Watcher", "Observer", 0, 0, None),
    ]
    actions = replay.actions
    assert len(actions) == 5
    first, last = actions[0], actions[-1]
    assert (first.time, first.player, first.action, first.parameters) == ("00:00:00", "Grubby", "Train", "Orc peo")
    assert (last.time_ms, last.player_id, last.block_type, last.action) == (1250, 2, 23, "Leave Game")
    assert first.parts == []  # the classic reading tells no parts
    assert [a.action for a in actions[1:3]] == ["Right Click", "HotKey Select"]
    assert [a.action for a in actions][::-1] == [a.action for a in reversed(actions)]
    for index in (5, -6):
        with pytest.raises(IndexError):
            actions[index]


def test_parts_of_a_versioned_file(fixtures):
    replay = vesmark.load(str(fixtures / "random.w3g"))
    assert replay.format is not None and replay.format.reading
    with_parts = [a for a in replay.actions if a.block_type == 0x1F]
    assert with_parts and all(a.parts for a in with_parts)
    part = with_parts[0].parts[0]
    assert part.action == with_parts[0].action and part.to_dict()["actionId"] == part.action_id


def test_loads_equals_load(fixtures):
    path = fixtures / "random.w3g"
    data = path.read_bytes()
    loaded = vesmark.load(str(path))
    for given in (data, bytearray(data), memoryview(data)):
        assert vesmark.loads(given, name=str(path)).to_dict() == loaded.to_dict()
    unnamed = vesmark.loads(data).to_dict()
    assert unnamed["file"] == "" and unnamed["players"] == loaded.to_dict()["players"]


def test_path_types(fixtures):
    path = fixtures / "odd\tname.w3g"
    expected = vesmark.load(str(path)).to_dict()
    assert vesmark.load(path).to_dict() == expected
    assert vesmark.load(os.fsencode(str(path))).to_dict() == expected


def test_errors_carry_the_cli_message(fixtures, tmp_path):
    short = tmp_path / "short.w3g"
    short.write_bytes(b"Warcraft III recorded game\x1a\0")
    cases = [
        ("cut and damaged", str(fixtures / "corrupted.w3g")),
        ("missing", str(tmp_path / "missing.w3g")),
        ("shorter than a header", str(short)),
        ("a folder", str(tmp_path)),
    ]
    for reason, path in cases:
        result = cli(path)
        assert result.returncode == 1, reason
        with pytest.raises(vesmark.ReplayError) as caught:
            vesmark.load(path)
        error = caught.value
        # The CLI's standard error is the core's diagnostics, then the message.
        assert error.diagnostics + str(error) + "\n" == result.stderr.decode("utf-8"), reason
        assert error.path == path, reason
    # Bytes get what the CLI says of a file of them, without its name.
    empty = tmp_path / "empty.w3g"
    empty.write_bytes(b"")
    for path in (short, empty):
        said = cli(str(path)).stderr.decode("utf-8").splitlines()[-1]
        assert said.startswith(str(path) + ": ")
        with pytest.raises(vesmark.ReplayError) as caught:
            vesmark.loads(path.read_bytes())
        assert str(caught.value) == said[len(str(path)) + 2:] and caught.value.path is None
        with pytest.raises(vesmark.ReplayError) as caught:
            vesmark.loads(path.read_bytes(), name="game.w3g")
        assert str(caught.value) == "game.w3g: " + said[len(str(path)) + 2:]


def test_loads_run_without_the_gil(fixtures):
    # The module notes whether the thread held the GIL while the core loaded.
    assert vesmark.load(str(fixtures / "basic.w3g"))._loaded.ran_unlocked
    assert vesmark.loads((fixtures / "basic.w3g").read_bytes())._loaded.ran_unlocked


def test_real_replays_equal_the_cli():
    compared = 0
    for path in real_replays():
        result = cli("--json", path)
        if result.returncode != 0:
            with pytest.raises(vesmark.ReplayError) as caught:
                vesmark.load(path)
            assert caught.value.diagnostics + str(caught.value) + "\n" == result.stderr.decode("utf-8")
            continue
        replay = vesmark.load(path)
        assert replay.to_json().encode("utf-8") + b"\n" == result.stdout, path
        document = json.loads(result.stdout)
        assert replay.to_dict() == document, path
        check_objects(replay, document)
        compared += 1
    assert compared > 0


def digest(path):
    try:
        text = vesmark.load(path).to_json()
    except vesmark.ReplayError as error:
        return "error: %s" % error
    return hashlib.sha256(text.encode("utf-8")).hexdigest()


def test_real_replays_on_eight_threads_equal_a_serial_load():
    files = real_replays()
    serial = [digest(path) for path in files]
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        parallel = list(pool.map(digest, files))
    assert parallel == serial


def test_story_as_objects(fixtures):
    replay = vesmark.load(str(fixtures / "random.w3g"))
    assert isinstance(replay.winner, vesmark.Winner)
    assert (replay.winner.team, replay.winner.rule) == (1, "leave results")
    assert [p.result for p in replay.players] == ["loss", "win"]
    step = replay.players[1].build_order[0]
    assert isinstance(step, vesmark.Step) and step.to_dict() == replay.to_dict()["players"][1]["buildOrder"][0]
    assert sum(replay.players[1].apm_timeline) == replay.players[1].counted
    assert isinstance(replay.settings, vesmark.Settings) and isinstance(replay.players[0].breakdown, vesmark.Breakdown)
    assert vesmark.load(str(fixtures / "empty.w3g")).winner is None


def test_which_game_as_attributes(fixtures):
    replay = vesmark.load(str(fixtures / "random.w3g"))
    assert (replay.team_shape, replay.vs_computer, replay.matchup, replay.platform) == (
        "1v1", False, "OR v NE", "battle.net ladder")
    assert (replay.random_seed, replay.map_checksum) == (195948557, "12345678")
    assert replay.map_sha1 == "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3"
    assert [p.start_spot for p in replay.players] == [0, 1]
    # The same bytes under another name are the same game.
    again = vesmark.loads((fixtures / "random.w3g").read_bytes(), name="other.w3g")
    assert again.game_id == replay.game_id and len(replay.game_id) == 32
    classic = vesmark.load(str(fixtures / "basic.w3g"))
    assert (classic.map_sha1, classic.map_checksum) == (None, None)


def test_real_replays_tell_which_game_each_is():
    ids = {}
    for path in real_replays():
        try:
            replay = vesmark.load(path)
        except vesmark.ReplayError:
            continue
        for member in ("teamShape", "vsComputer", "matchup", "platform", "randomSeed", "mapSha1", "mapChecksum",
                       "gameId"):
            assert member in replay, (path, member)
        assert all("startSpot" in player for player in replay.players), path
        assert ids.setdefault(replay.game_id, path) == path, "one id for two games"
    assert len(ids) > 0


def test_story_of_real_replays_as_objects():
    files = real_replays()
    chats = mmds = 0
    for path in files:
        try:
            replay = vesmark.load(path)
        except vesmark.ReplayError:
            continue
        document = replay.to_dict(actions=False)
        for message, member in zip(replay.chat, document["chat"]):
            assert isinstance(message, vesmark.ChatMessage)
            assert (message.time_ms, message.player_id, message.channel, message.text) == (
                member["timeMs"], member["playerId"], member["channel"], member["text"])
            chats += 1
        # W3MMD values and flags by player id, as numbers.
        assert replay.mmd.values == {int(k): v for k, v in document["mmd"]["values"].items()}
        assert replay.mmd.flags == {int(k): v for k, v in document["mmd"]["flags"].items()}
        mmds += bool(replay.mmd.variables)
        for player, member in zip(replay.players, document["players"]):
            assert [h.object for h in player.heroes] == [h["object"] for h in member["heroes"]]
            assert player.result == member["result"] and player.left_ms == member["leftMs"]
    assert chats > 0 and mmds > 0


def _fold(crc):
    return (crc ^ (crc >> 16)) & 0xFFFF


def test_refusals_raise_what_the_cli_says_and_lenient_reads(fixtures):
    import struct
    import zlib
    whole = (fixtures / "random.w3g").read_bytes()
    header = bytearray(whole)
    header[0x40] ^= 1  # the header's stored CRC
    block = bytearray(whole)
    block[0x44 + 6] ^= 1  # the first block's stored data checksum
    cases = [
        ("damaged-header.w3g", bytes(header), "damaged: the header fails its checksum", "header checksum"),
        ("damaged-block.w3g", bytes(block), "damaged: block 1 of 1 fails its checksum", "checksum"),
        ("text.w3g", b"plain text, no replay\n" * 5, "not a replay file", None),
    ]
    intact = vesmark.load(str(fixtures / "random.w3g")).to_dict()
    for name, data, error, reason in cases:
        path = fixtures / name
        path.write_bytes(data)
        with pytest.raises(vesmark.ReplayError) as raised:
            vesmark.load(str(path))
        assert str(raised.value) == "%s: %s" % (path, error)
        assert cli("--json", str(path)).stderr.decode() == str(raised.value) + "\n"
        with pytest.raises(vesmark.ReplayError) as raised:
            vesmark.loads(data, name)
        assert str(raised.value) == "%s: %s" % (name, error)
        if reason is not None:
            read = vesmark.load(str(path), lenient=True)
            assert read.damage.block in (None, 1) and read.damage["reason"] == reason
            document = read.to_dict()
            assert document.pop("damage")["reason"] == reason
            assert document["actions"] == intact["actions"]
            assert vesmark.loads(data, name, lenient=True).damage["reason"] == reason
    assert vesmark.load(str(fixtures / "random.w3g")).damage is None


def test_arguments_are_checked_at_the_edge(fixtures):
    data = (fixtures / "basic.w3g").read_bytes()
    for call, kind in [
        (lambda: vesmark.load(str(fixtures / "basic.w3g") + "\0junk"), ValueError),
        (lambda: vesmark.loads(data, "a\0b"), ValueError),
        (lambda: vesmark.loads(100), TypeError),
        (lambda: vesmark.loads("text"), TypeError),
        (lambda: vesmark.loads(memoryview(data)[::-1]), ValueError),
        (lambda: vesmark._core.loads(memoryview(data)[::2], b"", False), ValueError),
    ]:
        with pytest.raises(kind):
            call()
    assert vesmark.loads(memoryview(bytearray(data)), "basic.w3g").to_dict() == \
        vesmark.load(str(fixtures / "basic.w3g")).to_dict() | {"file": "basic.w3g"}


def test_control_characters_in_a_path_are_escaped(tmp_path):
    path = tmp_path / "two\nlines.w3g"
    path.write_bytes(b"\0" * 10)
    with pytest.raises(vesmark.ReplayError) as raised:
        vesmark.load(str(path))
    assert "\n" not in str(raised.value) and "two\\nlines.w3g: not a replay file" in str(raised.value)
    assert raised.value.path == str(path)
