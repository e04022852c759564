"""vesmark.archive and vesmark.frames: an archive of vesmark-cli --index as
pandas DataFrames, and the same tables read straight from the replays.

Run by ctest beside test_vesmark.py (the same environment: PYTHONPATH,
VESMARK_CLI, VESMARK_CLI_FIXTURES, VESMARK_REPLAYS).
"""
import os
import sqlite3
import subprocess
import sys

import pytest

import vesmark

CLI = os.environ.get("VESMARK_CLI", "")
FIXTURE_MAKER = os.environ.get("VESMARK_CLI_FIXTURES", "")
REPLAYS = os.environ.get("VESMARK_REPLAYS", "")

pandas = pytest.importorskip("pandas", reason="no pandas (python3-pandas): the DataFrames are not tested")


def index(db, *paths, with_actions=False):
    if not CLI:
        pytest.skip("VESMARK_CLI is not set: no vesmark-cli to index with")
    args = [CLI, "--index", str(db)] + (["--with-actions"] if with_actions else []) + [str(p) for p in paths]
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if b"not in this build" in result.stderr:
        pytest.skip("vesmark-cli has no SQLite")
    assert result.returncode in (0, 1), result.stderr
    return result


@pytest.fixture(scope="module")
def fixtures(tmp_path_factory):
    if not FIXTURE_MAKER:
        pytest.skip("VESMARK_CLI_FIXTURES is not set: no fixture maker")
    folder = tmp_path_factory.mktemp("fixtures")
    subprocess.run([FIXTURE_MAKER, str(folder)], check=True)
    return folder


def assert_same_tables(from_db, read):
    assert list(from_db) == list(read)
    for name in from_db:
        expected, got = from_db[name], read[name]
        assert list(expected.columns) == list(got.columns), name
        assert len(expected) == len(got), name
        if len(expected):
            pandas.testing.assert_frame_equal(expected, got, check_dtype=True, obj=name)


def test_frames_equal_the_archive_of_the_same_files(fixtures, tmp_path):
    # The CLI's fixtures hold the bad files (error rows), a copy under another
    # name (one game, two files) and odd names; the real replays every format.
    paths = [fixtures]
    if REPLAYS and os.path.isdir(REPLAYS):
        paths.append(REPLAYS)
    copy = tmp_path / "copy" / "again.w3g"
    copy.parent.mkdir()
    copy.write_bytes((fixtures / "basic.w3g").read_bytes())
    paths.append(copy.parent)
    db = tmp_path / "games.db"
    index(db, *paths)
    from_db = vesmark.archive(db)
    read = vesmark.frames(paths)
    assert (from_db["files"]["error"].notna()).any() and (from_db["games"]["perspectives"] > 1).any()
    assert_same_tables(from_db, read)


def test_frames_with_actions_equal_the_archive(fixtures, tmp_path):
    paths = [fixtures / "basic.w3g", fixtures / "random.w3g"]
    db = tmp_path / "actions.db"
    index(db, *paths, with_actions=True)
    from_db = vesmark.archive(db)
    read = vesmark.frames(paths, with_actions=True)
    assert len(from_db["actions"]) > 0 and len(from_db["action_parts"]) > 0
    assert_same_tables(from_db, read)


def test_archive_is_only_read(fixtures, tmp_path):
    db = tmp_path / "games.db"
    index(db, fixtures / "basic.w3g")
    before = (db.read_bytes(), os.stat(db).st_mtime_ns)
    frames = vesmark.archive(db)
    assert list(frames["players"].columns)[:4] == ["file_id", "slot", "player_id", "name"]
    assert (db.read_bytes(), os.stat(db).st_mtime_ns) == before
    assert not os.path.exists(str(db) + "-journal")

    missing = tmp_path / "none.db"
    with pytest.raises(FileNotFoundError):
        vesmark.archive(missing)
    assert not missing.exists()

    other = tmp_path / "other.db"
    with sqlite3.connect(other) as connection:
        connection.execute("CREATE TABLE t (x)")
    with pytest.raises(ValueError, match="schema version 0"):
        vesmark.archive(other)


# Imports vesmark with pandas hidden: the plain module loads, the frames say what
# is missing.
WITHOUT_PANDAS = r"""
import sys
class NoPandas:
    def find_spec(self, name, path=None, target=None):
        if name == "pandas" or name.startswith("pandas."):
            raise ImportError("No module named %r" % name)
sys.meta_path.insert(0, NoPandas())
import vesmark
assert "pandas" not in sys.modules
replay = vesmark.load(sys.argv[1])
print(replay.map)
for call in (lambda: vesmark.frames([sys.argv[1]]), lambda: vesmark.archive(sys.argv[1])):
    try:
        call()
    except ImportError as error:
        print(error)
"""


def test_plain_import_needs_no_pandas(fixtures):
    result = subprocess.run([sys.executable, "-c", WITHOUT_PANDAS, str(fixtures / "basic.w3g")],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert len(lines) == 3
    assert lines[0] == vesmark.load(str(fixtures / "basic.w3g")).map
    for line in lines[1:]:
        assert "pandas" in line and "python3-pandas" in line
