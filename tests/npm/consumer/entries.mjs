// The package by its name from an ES module and from CommonJS in one process:
// one core, one ReplayError. Prints what each entry gave of the file in argv[2].
import { createRequire } from "node:module";
import fs from "node:fs";
import vesmark, { parse, ReplayError, version } from "vesmark";

const required = createRequire(import.meta.url)("vesmark");
const bytes = fs.readFileSync(process.argv[2]);
const imported = await parse(bytes, { name: "a.w3g" });
const viaRequire = await required.parse(bytes, { name: "a.w3g" });
let error;
try {
  await parse(bytes.subarray(0, 40), { name: "a.w3g" });
} catch (thrown) {
  error = thrown;
}
console.log(JSON.stringify({
  version, same: JSON.stringify(imported) === JSON.stringify(viaRequire), oneClass: ReplayError === required.ReplayError,
  defaultExport: vesmark.parse === parse, error: error instanceof required.ReplayError && [error.name, error.message],
  players: imported.players.length,
}));
