// Times the wasm core's read of each file (the --json document), best of
// `repeat`, in one Node process: the core is made once, as a page's worker does.
// Usage: node wasm_parse.mjs CORE_JS REPEAT FILE...   Prints {file: ms} as JSON.
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const [corePath, repeat, ...files] = process.argv.slice(2);
const core = await createRequire(import.meta.url)(path.resolve(corePath))({ print: () => {}, printErr: () => {} });
const times = {};
for (const file of files) {
  const bytes = fs.readFileSync(file);
  let best = Infinity;
  for (let i = 0; i < Number(repeat); ++i) {
    const started = process.hrtime.bigint();
    const read = core.read(file, bytes, "json");
    const ms = Number(process.hrtime.bigint() - started) / 1e6;
    if (read.document === undefined && read.error === undefined) throw new Error(file + ": no answer");
    best = Math.min(best, ms);
  }
  times[file] = best;
}
process.stdout.write(JSON.stringify(times));
