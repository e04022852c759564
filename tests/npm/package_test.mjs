// The packed npm package as a user installs it: `npm install ./vesmark-X.tgz`
// into a scratch project (tests/npm/consumer, with TypeScript as its dev
// dependency), then parse() against vesmark-cli on every fixture and real
// replay, the CLI's failure texts as ReplayErrors, import and require by the
// package's name, and the declarations under tsc.
//
// Environment: VESMARK_NPM_TGZ (the packed package), VESMARK_CLI,
// VESMARK_CLI_FIXTURES (make_cli_fixtures), VESMARK_WORK (a folder to write in),
// VESMARK_REPLAYS (left out with a note when not there).
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";

import { badInputs, makeFixtures, need, realReplays } from "./inputs.mjs";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const CLI = need("VESMARK_CLI");
const WORK = need("VESMARK_WORK");
const scratch = path.join(WORK, "npm-consumer");
const fixtures = path.join(WORK, "npm-fixtures");
let vesmark; // the installed package, by its name from the scratch project

before(() => {
  fs.rmSync(scratch, { recursive: true, force: true });
  fs.cpSync(path.join(HERE, "consumer"), scratch, { recursive: true });
  const tarball = need("VESMARK_NPM_TGZ");
  fs.copyFileSync(tarball, path.join(scratch, path.basename(tarball)));
  // TypeScript from the npm cache when it is there; nothing is written beside the project.
  execFileSync("npm", ["install", "--no-audit", "--no-fund", "--prefer-offline", "--no-package-lock", "--loglevel=error",
                       "./" + path.basename(tarball)], { cwd: scratch, stdio: ["ignore", "ignore", "inherit"] });
  vesmark = createRequire(path.join(scratch, "package.json"))("vesmark");
  makeFixtures(need("VESMARK_CLI_FIXTURES"), fixtures);
  for (const [name, { bytes }] of Object.entries(badInputs(fixtures)))
    fs.writeFileSync(path.join(fixtures, "bad-" + name), bytes);
});

// vesmark-cli with `args` on `file`, run in `folder`: {document} or {error}, with the rest of its stderr.
function cli(folder, args, file) {
  const run = spawnSync(CLI, [...args, file], { cwd: folder, maxBuffer: 1 << 30 });
  const stderr = run.stderr.toString("utf8");
  if (run.status === 0) return { document: JSON.parse(run.stdout), stderr };
  assert.equal(run.status, 1, file + ": " + stderr);
  // The failure is the last line; what the core said on the way comes before it.
  const lines = stderr.replace(/\n$/, "").split("\n");
  return { error: lines.pop(), stderr: lines.map((line) => line + "\n").join("") };
}

const OPTIONS = { "--summary": { summary: true }, "--lenient": { lenient: true } };

// parse() of `file` gives what vesmark-cli gives with `args`: the document, or a ReplayError with its text.
async function same(folder, file, args = []) {
  const expected = cli(folder, ["--json", ...args], file);
  const options = Object.assign({ name: file }, ...args.map((arg) => OPTIONS[arg]));
  let said = "";
  options.onDiagnostics = (text) => (said += text);
  const bytes = fs.readFileSync(path.join(folder, file));
  if (expected.error !== undefined) {
    await assert.rejects(vesmark.parse(bytes, options), (error) => {
      assert.ok(error instanceof vesmark.ReplayError, file + ": " + error);
      assert.equal(error.message, expected.error, file);
      assert.ok(error.failure && expected.error.endsWith(": " + error.failure), error.failure);
      assert.equal(error.diagnostics, expected.stderr, file + ": diagnostics");
      return true;
    });
    return expected.error;
  }
  const document = await vesmark.parse(bytes, options);
  assert.equal(Object.getPrototypeOf(document), Object.prototype);
  assert.deepEqual(document, expected.document, `${args.join(" ")} ${file}`);
  assert.equal(said, expected.stderr, file + ": diagnostics");
  return null;
}

describe("the installed package", () => {
  test("parse gives vesmark-cli's document of every fixture, with --summary and --lenient", async () => {
    const names = fs.readdirSync(fixtures).filter((n) => !n.startsWith("bad-") && fs.statSync(path.join(fixtures, n)).isFile());
    assert.ok(names.length >= 8, "fixtures: " + names);
    // "./": a fixture's name may look like an option.
    for (const name of names) for (const args of [[], ["--summary"], ["--lenient"]]) await same(fixtures, "./" + name, args);
  });

  test("every real replay gives vesmark-cli's document", { skip: realReplays().files.length === 0 && "no real replays" }, async () => {
    const { folder, files } = realReplays();
    for (const file of files) await same(folder, file);
  });

  test("the CLI tests' bad inputs reject with ReplayErrors of the CLI's texts; --lenient reads the damaged ones", async () => {
    const inputs = badInputs(fixtures);
    for (const [name, { error }] of Object.entries(inputs)) {
      assert.equal(await same(fixtures, "bad-" + name), `bad-${name}: ${error}`);
      const lenient = await same(fixtures, "bad-" + name, ["--lenient"]);
      if (name === "damaged-header.w3g" || name === "damaged-block.w3g") assert.equal(lenient, null, name + " reads under --lenient");
    }
    // A name's control characters are escaped in the line, as the CLI escapes a path's.
    const odd = "two\nlines\x1b.w3g";
    fs.writeFileSync(path.join(fixtures, odd), Buffer.alloc(10));
    assert.equal(await same(fixtures, odd), "two\\nlines\\x1b.w3g: not a replay file");
    const zero = await vesmark.parse(new Uint8Array(0)).catch((error) => error);
    assert.deepEqual([zero.name, zero.message, zero.failure], ["ReplayError", "replay.w3g: empty file", "empty file"]);
  });

  test("what parse takes: every view of the bytes, a Blob with its name; anything else is a TypeError", async () => {
    const bytes = fs.readFileSync(path.join(fixtures, "basic.w3g"));
    const expected = await vesmark.parse(bytes, { name: "basic.w3g" });
    const padded = new Uint8Array(bytes.length + 8);
    padded.set(bytes, 4);
    const views = [new Uint8Array(bytes), bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length),
                   new DataView(padded.buffer, 4, bytes.length), padded.subarray(4, 4 + bytes.length)];
    for (const view of views) assert.deepEqual(await vesmark.parse(view, { name: "basic.w3g" }), expected);
    assert.deepEqual(await vesmark.parse(new File([bytes], "basic.w3g")), expected);
    assert.equal((await vesmark.parse(new Blob([bytes]))).file, "replay.w3g");
    for (const [bytesGiven, options] of [["basic.w3g", {}], [null, {}], [[1, 2], {}], [bytes, "basic.w3g"], [bytes, { name: 7 }]])
      await assert.rejects(vesmark.parse(bytesGiven, options), TypeError);
    // Calls at once each get their own file's answer.
    const cut = bytes.subarray(0, 40);
    const answers = await Promise.allSettled([vesmark.parse(bytes), vesmark.parse(cut), vesmark.parse(bytes, { summary: true })]);
    assert.deepEqual(answers.map((a) => a.status), ["fulfilled", "rejected", "fulfilled"]);
    assert.equal(answers[2].value.actions, undefined);
    assert.ok(answers[0].value.actions.length > 0);
  });

  test("import and require by the package's name under plain node", () => {
    const basic = path.join(fixtures, "basic.w3g");
    const run = (script) => JSON.parse(execFileSync("node", [script, basic], { cwd: scratch, encoding: "utf8" }));
    const version = /project\(Vesmark VERSION ([0-9.]+)/.exec(fs.readFileSync(path.join(HERE, "..", "..", "CMakeLists.txt"), "utf8"))[1];
    assert.deepEqual(run("entries.mjs"), { version, same: true, oneClass: true, defaultExport: true,
                                           error: ["ReplayError", "a.w3g: cut short"], players: run("entries.cjs").players });
    assert.deepEqual(run("entries.cjs"), { version, actions: false, players: run("entries.mjs").players,
                                           error: ["ReplayError", "b.w3g: empty file"] });
  });

  test("the declarations type-check a consumer and refuse wrong uses", () => {
    const tsc = path.join(scratch, "node_modules", "typescript", "bin", "tsc");
    const good = spawnSync("node", [tsc, "--noEmit", "-p", "."], { cwd: scratch, encoding: "utf8" });
    assert.equal(good.status, 0, good.stdout + good.stderr);
    const wrong = spawnSync("node", [tsc, "--noEmit", "--module", "nodenext", "--target", "es2022", "--lib", "es2022",
                                     "--strict", "wrong.mts"], { cwd: scratch, encoding: "utf8" });
    const lines = fs.readFileSync(path.join(scratch, "wrong.mts"), "utf8").split("\n");
    const expected = lines.flatMap((line, i) => (/\/\/ (TS\d+)$/.exec(line) ? [`${i + 1} ${RegExp.$1}`] : []));
    const found = [...wrong.stdout.matchAll(/^wrong\.mts\((\d+),\d+\): error (TS\d+)/gm)].map((m) => `${m[1]} ${m[2]}`);
    assert.deepEqual(found, expected, wrong.stdout);
  });
});
