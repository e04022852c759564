// The browser's core against vesmark-cli: the same document (parsed) of every
// real replay and of the CLI's fixtures, the same diagnostics, and the CLI's
// failure texts for its bad inputs.
//
// Environment: VESMARK_CORE (the built vesmark-core.js), VESMARK_CLI,
// VESMARK_CLI_FIXTURES (make_cli_fixtures), VESMARK_WORK (a folder to write in),
// VESMARK_REPLAYS (the real replays; left out with a note when not there).
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { before, describe, test } from "node:test";
import { realReplays } from "../npm/inputs.mjs";

const need = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(name + " is not set (see the head of " + import.meta.url + ")");
  return value;
};
const CLI = need("VESMARK_CLI");
const WORK = need("VESMARK_WORK");
let core;

before(async () => {
  const createVesmarkCore = createRequire(import.meta.url)(path.resolve(need("VESMARK_CORE")));
  core = await createVesmarkCore({ print: () => {}, printErr: () => {} });
});

// What vesmark-cli says of the file at `shown` (run in `folder`), as the core's answer would hold it.
function cli(folder, shown) {
  const run = spawnSync(CLI, ["--json", shown], { cwd: folder, maxBuffer: 1 << 30 });
  const stderr = run.stderr.toString("utf8");
  if (run.status === 0) return { document: run.stdout.toString("utf8"), diagnostics: stderr };
  assert.equal(run.status, 1, shown + ": " + stderr);
  return { error: stderr.replace(/\n$/, "") };
}

function same(folder, shown) {
  const bytes = fs.readFileSync(path.join(folder, shown));
  const expected = cli(folder, shown);
  const read = core.read(shown, bytes, "json");
  if (expected.error !== undefined) {
    assert.equal(read.error, expected.error, shown);
    return;
  }
  assert.equal(read.error, undefined, shown);
  if (read.document !== expected.document)
    assert.deepEqual(JSON.parse(read.document), JSON.parse(expected.document), shown);
  assert.equal(read.diagnostics, expected.diagnostics, shown + ": diagnostics");
}

describe("the CLI's fixtures", () => {
  const folder = path.join(WORK, "fixtures");
  before(() => {
    fs.rmSync(folder, { recursive: true, force: true });
    fs.mkdirSync(folder, { recursive: true });
    execFileSync(need("VESMARK_CLI_FIXTURES"), [folder]);
    // A name that is no UTF-8 cannot be a browser's file name: its bytes under another.
    for (const name of fs.readdirSync(folder, { encoding: "buffer" }))
      if (Buffer.from(name.toString("utf8"), "utf8").compare(name) !== 0)
        fs.renameSync(Buffer.concat([Buffer.from(folder + "/"), name]), path.join(folder, "not-utf8-" + name.length + ".w3g"));
  });

  test("every fixture gives the CLI's document", () => {
    const names = fs.readdirSync(folder).filter((n) => fs.statSync(path.join(folder, n)).isFile());
    assert.ok(names.length >= 8, "fixtures: " + names);
    for (const name of names) same(folder, "./" + name);
  });

  // The CLI tests' bad inputs that a browser can hand over: bytes, none of them a replay to show.
  test("bad inputs get the CLI's failure texts", () => {
    const whole = fs.readFileSync(path.join(folder, "random.w3g"));
    const bad = path.join(folder, "bad");
    fs.mkdirSync(bad, { recursive: true });
    const inputs = { "cut.w3g": whole.subarray(0, whole.length - 10), "short.w3g": whole.subarray(0, 40),
                     "zero.w3g": Buffer.alloc(0) };
    for (const [name, bytes] of Object.entries(inputs)) fs.writeFileSync(path.join(bad, name), bytes);
    const expected = { "cut.w3g": "cut short", "short.w3g": "cut short", "zero.w3g": "empty file",
                       "../corrupted.w3g": "This replay is corrupted" };
    for (const [name, failure] of Object.entries(expected)) {
      same(bad, name);
      const read = core.read(name, fs.readFileSync(path.join(bad, name)), "page");
      assert.deepEqual([read.error, read.failure], [name + ": " + failure, failure]);
    }
  });

  test("the page's data is the game without its actions and the rows", () => {
    const bytes = fs.readFileSync(path.join(folder, "basic.w3g"));
    const full = JSON.parse(core.read("basic.w3g", bytes, "json").document);
    const page = core.read("basic.w3g", bytes, "page").document;
    const cut = page.indexOf("\n");
    const { page: extra, ...game } = JSON.parse(page.slice(0, cut)), rows = JSON.parse(page.slice(cut + 1));
    const { actions, ...rest } = full;
    assert.deepEqual(game, rest);
    // Beside the document, what the page shows of its own: the result line, the
    // observers, the colours; and which rows are the players' commands.
    assert.equal(extra.resultLine, "Team 1 won (last team standing): Grubby (Orc) vs Moon (Night Elf) \u00b7 1:01 \u00b7 (2)EchoIsles");
    assert.deepEqual(extra.observers, [3]);
    assert.equal(extra.colours.length, 24);
    assert.deepEqual(rows.c, [1, 1, 1, 0, 1]);
    assert.equal(rows.n, actions.length);
    assert.deepEqual(rows.t, actions.map((a) => a.timeMs));
    assert.deepEqual(rows.a.map((i) => rows.s[i]), actions.map((a) => a.action));
  });
});

describe("the real replays", () => {
  const { folder, files } = realReplays();

  test("every replay gives the CLI's document", { skip: files.length === 0 && "no real replays" }, () => {
    for (const file of files) same(folder, file);
  });
});
