// docs/vesmark.schema.json is honest: every document that vesmark-cli --json
// writes, with --summary and with --lenient, of the real replays and of the
// CLI's fixtures (damaged copies among them) validates against it, and the
// validator refuses what breaks it.
//
// Environment: VESMARK_CLI, VESMARK_CLI_FIXTURES (make_cli_fixtures), VESMARK_WORK
// (a folder to write in), VESMARK_REPLAYS (left out with a note when not there).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";

import { validate } from "../../packaging/npm/schema.mjs";
import { damagedCopies, makeFixtures, need, realReplays } from "./inputs.mjs";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const schema = JSON.parse(fs.readFileSync(path.join(ROOT, "docs", "vesmark.schema.json"), "utf8"));
const CLI = need("VESMARK_CLI");
const VIEWS = [["--json"], ["--json", "--summary"], ["--json", "--lenient"]];

// The documents of `files` (relative to `folder`) in each view; a refused file gives none.
function documents(folder, files, views = VIEWS) {
  const found = [];
  for (const view of views)
    for (const file of files) {
      const run = spawnSync(CLI, [...view, file], { cwd: folder, maxBuffer: 1 << 30 });
      if (run.status === 0) found.push({ what: `${view.join(" ")} ${file}`, document: JSON.parse(run.stdout) });
    }
  return found;
}

function holds(found) {
  for (const { what, document } of found) assert.deepEqual(validate(schema, document).slice(0, 5), [], what);
}

describe("the schema", () => {
  const folder = path.join(need("VESMARK_WORK"), "schema");
  let fixtures;
  before(() => {
    makeFixtures(need("VESMARK_CLI_FIXTURES"), folder);
    const copies = damagedCopies(fs.readFileSync(path.join(folder, "random.w3g")));
    for (const [name, { bytes }] of Object.entries(copies)) fs.writeFileSync(path.join(folder, name), bytes);
    fixtures = fs.readdirSync(folder).filter((n) => fs.statSync(path.join(folder, n)).isFile());
  });

  test("holds for the fixtures in every view, damage and the optional members among them", () => {
    const found = documents(folder, fixtures);
    holds(found);
    // Each optional member of the schema shows up somewhere, so that its lines are checked too.
    const seen = new Set();
    const note = (value, at) => {
      if (Array.isArray(value)) value.forEach((item) => note(item, at));
      else if (value && typeof value === "object")
        for (const [key, member] of Object.entries(value)) { seen.add(at + "." + key); note(member, key); }
    };
    for (const { document } of found) note(document, "");
    for (const member of [".damage", ".format", ".actions", "damage.block", "players.leftMs", "players.nameBytes"])
      assert.ok(seen.has(member) || [...seen].some((s) => s.endsWith(member)), member + " is in no fixture's document");
  });

  test("holds for every real replay in every view", { skip: realReplays().files.length === 0 && "no real replays" }, () => {
    const { folder: replays, files } = realReplays();
    const found = documents(replays, files);
    assert.ok(found.length >= files.length * 2, "most replays load");
    holds(found);
  });

  test("names the members the documents have, and no member they never have", (t) => {
    // The documents are walks of the member lists: with additionalProperties
    // false, what they hold is in the schema; here the schema's members are in
    // them. A member is named by the member that holds it ("players.leftMs");
    // the members whose names are the map's data, and the bytes beside a text,
    // are left out.
    const data = new Set(["variables", "values", "flags"]);
    // Members of one kind of record under two names (chat, lobbyChat) are named
    // by the first: a record is checked once, whichever list holds it.
    const first = new Map();
    const holder = new Map();
    const named = new Set();
    const walk = (node, at) => {
      if (node.$ref) node = schema.$defs[node.$ref.replace("#/$defs/", "")];
      for (const [key, member] of Object.entries(node.properties ?? {})) {
        const ref = member.$ref ?? member.items?.$ref;
        if (ref && !first.has(ref)) first.set(ref, key);
        holder.set(key, ref ? first.get(ref) : key);
        named.add(at + "." + key);
        walk(member, holder.get(key));
      }
      if (node.items) walk(node.items, at);
      for (const choice of node.oneOf ?? []) walk(choice, at);
      for (const choice of node.anyOf ?? []) walk(choice, at);
    };
    walk(schema, "");
    const written = new Set();
    const note = (value, at) => {
      if (Array.isArray(value)) value.forEach((item) => note(item, at));
      else if (value && typeof value === "object" && !data.has(at) && !/^\d+$/.test(at))
        for (const [key, member] of Object.entries(value)) {
          written.add(at + "." + key);
          note(member, holder.get(key) ?? key);
        }
    };
    const { folder: replays, files } = realReplays();
    const found = [...documents(folder, fixtures), ...documents(replays, files, [["--json"]])];
    for (const { document } of found) note(document, "");
    const plain = (set) => [...set].filter((member) => !member.endsWith("Bytes")).sort();
    assert.deepEqual(plain(written).filter((m) => !named.has(m)), [], "in a document, not in the schema");
    // The fixtures alone hold no chat, heroes or W3MMD events: that every member
    // the schema names is written takes the real replays.
    if (files.length === 0) t.diagnostic("no real replays: the schema's members are not all looked for");
    else assert.deepEqual(plain(named).filter((m) => !written.has(m)), [], "in the schema, in no document");
  });

  test("the validator refuses a document that breaks it", () => {
    const [{ document }] = documents(folder, ["basic.w3g"], [["--json"]]);
    assert.deepEqual(validate(schema, document), []);
    const broken = [
      ["a missing member", (d) => delete d.players, "$: no member players"],
      ["a member it does not know", (d) => (d.extra = 1), "$: the member extra is not in the schema"],
      ["a wrong type", (d) => (d.durationMs = "1"), "$.durationMs: string, not integer"],
      ["a negative count", (d) => (d.players[0].apm = -1), "$.players[0].apm: -1 is below 0"],
      ["a fraction for a count", (d) => (d.players[0].apm = 1.5), "$.players[0].apm: number, not integer"],
      ["a word outside an enum", (d) => (d.chat = [{ ...d.chat[0], channel: "team" }]), "$.chat[0].channel"],
      ["a clock that is no clock", (d) => (d.duration = "1:2"), "$.duration: \"1:2\" does not match"],
      ["a winner of the wrong shape", (d) => (d.winner = { team: 1 }), "$.winner: 0 of oneOf's 2 choices hold"],
    ];
    for (const [what, breakIt, problem] of broken) {
      const copy = structuredClone(document);
      if (what.includes("enum") && copy.chat.length === 0) copy.chat = [{ timeMs: 0, playerId: 1, player: "", channel: "all", text: "" }];
      breakIt(copy);
      const problems = validate(schema, copy);
      assert.ok(problems.some((p) => p.startsWith(problem)), `${what}: ${problems.join("; ")}`);
    }
    assert.throws(() => validate({ type: "object", maxProperties: 1 }, {}), /maxProperties is outside the subset/);
  });
});
