-- The archive that `vesmark-cli --index ARCHIVE.db PATH...` writes (SQLite).
-- PRAGMA user_version holds the schema's version; docs/archive.md tells the rules.
-- Times are milliseconds of game time; texts are those of `--json`.
-- The per-file tables are kept by their keys alone (WITHOUT ROWID): a row is
-- written once, not beside a row id.

-- One row per file ever read: what is kept per perspective.
CREATE TABLE files (
  file_id         INTEGER PRIMARY KEY,
  path            TEXT NOT NULL UNIQUE,  -- absolute; a blob of its bytes when they are no UTF-8
  size            INTEGER NOT NULL,
  mtime_ns        INTEGER NOT NULL,
  sha256          TEXT,                  -- of the file's bytes; NULL when it could not be read
  program_version TEXT NOT NULL,
  schema_version  INTEGER NOT NULL,
  error           TEXT,                  -- why the file could not be read, else NULL
  vanished        INTEGER NOT NULL DEFAULT 0,  -- 1: gone from disk at a later run
  game_id         TEXT,                  -- games.game_id; NULL for an error row
  version         INTEGER,
  map             TEXT,
  map_path        TEXT,
  map_sha1        TEXT,
  map_checksum    TEXT,
  game_type       TEXT,
  team_shape      TEXT,
  matchup         TEXT,
  platform        TEXT,
  duration_ms     INTEGER,
  winner_team     INTEGER,               -- NULL: no winner told
  winner_rule     TEXT
);
CREATE INDEX files_game ON files(game_id);

-- One row per game, however many players saved it: the longest perspective's facts.
CREATE TABLE games (
  game_id      TEXT PRIMARY KEY,
  file_id      INTEGER NOT NULL,  -- the longest perspective, whose players rows to count
  perspectives INTEGER NOT NULL,  -- files of the game
  version      INTEGER,
  map          TEXT,
  map_path     TEXT,
  map_sha1     TEXT,
  map_checksum TEXT,
  game_type    TEXT,
  team_shape   TEXT,
  matchup      TEXT,
  platform     TEXT,
  duration_ms  INTEGER,
  winner_team  INTEGER,
  winner_rule  TEXT
);

CREATE TABLE players (
  file_id      INTEGER NOT NULL,
  slot         INTEGER NOT NULL,  -- the player's place in the file's list, from 0
  player_id    INTEGER NOT NULL,
  name         TEXT NOT NULL,
  team         INTEGER,
  colour       INTEGER,
  start_spot   INTEGER,
  race         TEXT,              -- as shown: "Random (Night Elf)" for a Random pick
  played_race  TEXT,              -- the race played: "Night Elf"
  race_flags   INTEGER,
  result       TEXT,
  left_ms      INTEGER,
  leave_reason TEXT,
  actions      INTEGER,
  apm          INTEGER,
  counted      INTEGER,
  apm_present  INTEGER,
  PRIMARY KEY (file_id, slot)
) WITHOUT ROWID;

CREATE TABLE chat (
  file_id   INTEGER NOT NULL,
  seq       INTEGER NOT NULL,
  lobby     INTEGER NOT NULL,  -- 1: said in the lobby, before the game
  time_ms   INTEGER,
  player_id INTEGER,
  player    TEXT,
  channel   TEXT,
  text      TEXT,
  PRIMARY KEY (file_id, lobby, seq)
) WITHOUT ROWID;

CREATE TABLE build_orders (
  file_id     INTEGER NOT NULL,
  player_id   INTEGER NOT NULL,
  seq         INTEGER NOT NULL,
  time_ms     INTEGER,
  verb        TEXT,
  object      TEXT,
  object_name TEXT,
  PRIMARY KEY (file_id, player_id, seq)
) WITHOUT ROWID;

CREATE TABLE heroes (
  file_id     INTEGER NOT NULL,
  player_id   INTEGER NOT NULL,
  seq         INTEGER NOT NULL,
  time_ms     INTEGER,
  object      TEXT,
  object_name TEXT,
  PRIMARY KEY (file_id, player_id, seq)
) WITHOUT ROWID;

CREATE TABLE skills (
  file_id     INTEGER NOT NULL,
  player_id   INTEGER NOT NULL,
  hero_seq    INTEGER NOT NULL,  -- heroes.seq
  seq         INTEGER NOT NULL,
  time_ms     INTEGER,
  object      TEXT,
  object_name TEXT,
  level       INTEGER,
  PRIMARY KEY (file_id, player_id, hero_seq, seq)
) WITHOUT ROWID;

CREATE TABLE apm_minutes (
  file_id   INTEGER NOT NULL,
  player_id INTEGER NOT NULL,
  minute    INTEGER NOT NULL,  -- from 0
  actions   INTEGER NOT NULL,
  PRIMARY KEY (file_id, player_id, minute)
) WITHOUT ROWID;

-- With --with-actions only.
CREATE TABLE actions (
  file_id    INTEGER NOT NULL,
  seq        INTEGER NOT NULL,
  time_ms    INTEGER,
  player_id  INTEGER,
  block_type INTEGER,
  action_id  INTEGER,
  action     TEXT,
  parameters TEXT,
  PRIMARY KEY (file_id, seq)
) WITHOUT ROWID;

CREATE TABLE action_parts (
  file_id     INTEGER NOT NULL,
  action_seq  INTEGER NOT NULL,  -- actions.seq
  seq         INTEGER NOT NULL,
  action_id   INTEGER,
  action      TEXT,
  text        TEXT,
  object      TEXT,
  object_name TEXT,
  order_id    INTEGER,
  x           REAL,
  y           REAL,
  part        TEXT,  -- the whole part as --json writes it
  PRIMARY KEY (file_id, action_seq, seq)
) WITHOUT ROWID;
